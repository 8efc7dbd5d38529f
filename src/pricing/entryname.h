#pragma once
// Entry names as the program compares them: two names are one entry when they differ only in
// the case of their letters, in any language ("Интернет Плюс" and "интернет плюс", "Home ISP"
// and "HOME isp"), by Unicode's case folding. The log's own NOCASE columns fold ASCII letters
// alone, and the file stays readable by any SQLite program: where an entry is looked up in
// SQL, the names it is written as come from the prices' table beside the log (pricebook.h).

#include <QSqlDatabase>
#include <QString>

// The form every way of writing a name shares.
QString entryKey(const QString& name);
bool sameEntry(const QString& a, const QString& b);

// How table's column entry already writes the entry (its first row that is the same entry),
// else entry itself: what a write uses, so that one entry keeps one row whatever it is typed
// as. Empty, with why in error, when the table cannot be read.
QString storedSpelling(const QSqlDatabase& db, const QString& table, const QString& entry,
                       QString& error);
