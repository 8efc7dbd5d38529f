#pragma once
// A copy of the shared log's rows kept on this machine, in a log file of the usual form with
// each row's machine beside it: what is listed, totalled, charted, reported and exported for
// other machines is read from it, never from the server while the window waits. It is
// brought up to date from the server's revisions, a batch at a time.

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The copy's file in the data folder.
constexpr const char* sharedMirrorPath = "config/shared.db";

// Makes the file ready for the rows of the shared log at source (its URL): the machine
// column, and what was copied so far; a copy of another shared log is emptied first.
bool prepareSharedMirror(const QSqlDatabase& mirror, const QString& source, QString& error);

// The machines the copy holds rows of, in order.
QStringList mirroredMachines(const QSqlDatabase& mirror);

// What a pull reads of the server beside its rows.
enum class SharedTables {
    Copy, // the prices and plans, compared with the copy's and copied where they changed
    Skip, // not read: the server's count of revisions is asked first, and where no row was
          // written or erased since the last copy, nothing else is read
};

// Copies up to batch rows changed (or erased) on the server since the last copy, and the
// server's prices and plans where they changed; the number of rows copied, or nothing with
// the reason in error. Nothing changed: the copy's file is not written.
std::optional<int> pullSharedRows(const QSqlDatabase& server, const QSqlDatabase& mirror, int batch,
                                  QString& error, SharedTables tables = SharedTables::Copy);
