#pragma once
// Files the program keeps beside its log (the rows that wait for it, the room reserved for
// them, the note of the log as last checked): written whole and put in place by a rename,
// read without following a link and without waiting. What stands at such a path and is not a
// plain file (a symbolic link, a FIFO, a device, a folder) is refused with the reason and left
// alone, so that whoever can write the folder cannot make the program write, read or wait
// through it somewhere else.

#include <QByteArray>
#include <QString>

#include <optional>

// Why path cannot be such a file (empty: nothing is there, or a plain file is).
QString besideFileProblem(const QString& path);
// Writes content to path whole: a new file beside it, synced to the disk, renamed over it.
// False with why.
bool writeBesideFile(const QString& path, const QByteArray& content, QString& error);
// At most maxBytes of path; nothing when there is nothing at path (error empty) or it cannot
// be read as a plain file (error says why).
std::optional<QByteArray> readBesideFile(const QString& path, qint64 maxBytes, QString& error);
// Removes path where it is a plain file; true when nothing is there any more, false with why
// (something else is left as it is).
bool removeBesideFile(const QString& path, QString& error);
