#pragma once
// Erasing rows of the log so that the last erase can be undone: the erased rows, with their
// traffic and start times, are kept in table erased until the next erase replaces them.

#include "logfilter.h"

#include <QList>
#include <QSqlDatabase>

// Erases the rows the condition (over table log aliased "a") selects; the rows erased before
// are forgotten. False with the reason when nothing was erased.
bool eraseRowsWhere(const QSqlDatabase& db, const SqlCondition& where, QString& error);
// Erases the rows with these ids, the same way.
bool eraseRowsById(const QSqlDatabase& db, const QList<qint64>& ids, QString& error);
// Puts the rows of the last erase back where they were (with their ids), traffic and start
// times with them. restored: how many came back.
bool restoreErasedRows(const QSqlDatabase& db, qint64* restored, QString& error);
// How many rows the last erase took away (0 when nothing can be undone).
qint64 erasedRowCount(const QSqlDatabase& db);
// Whether the last erase took any rows away (one row looked at, however many there are).
bool anyErasedRows(const QSqlDatabase& db);
