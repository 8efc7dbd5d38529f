#pragma once
// Telling a file from another one, or from itself after another program wrote it.

#include <QByteArray>
#include <QString>

// Which file is at path, its size and when it was last written, as one text to compare; empty
// when there is none. Unix: device, inode, size and the time to the nanosecond; elsewhere the
// size and the time to the millisecond.
QByteArray fileIdentity(const QString& path);
