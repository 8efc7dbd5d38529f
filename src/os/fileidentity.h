#pragma once
// Telling a file from another one, or from itself after another program wrote it.

#include <QByteArray>
#include <QString>

// Which file is at path, its size and when it was last written and last changed, as one text
// to compare; empty when there is none. Unix: device, inode, size, and the modification and
// change times to the nanosecond; Windows: volume, file index, size, and the write and change
// times (100 ns).
QByteArray fileIdentity(const QString& path);
