#include "entryname.h"

#include <QSqlError>
#include <QSqlQuery>

QString entryKey(const QString& name)
{
    // Upper case first: its special cases ("ß" is "SS", the ligatures are their letters) are
    // those of full case folding, which the simple folding alone leaves out.
    return name.toUpper().toCaseFolded();
}

bool sameEntry(const QString& a, const QString& b)
{
    return entryKey(a) == entryKey(b);
}

QString storedSpelling(const QSqlDatabase& db, const QString& table, const QString& entry,
                       QString& error)
{
    // The tables written by entry (prices, plans, tariffs) hold a row or a few an entry.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT entry FROM %1 ORDER BY rowid").arg(table))) {
        error = q.lastError().text();
        return {};
    }
    const QString key = entryKey(entry);
    while (q.next())
        if (const QString stored = q.value(0).toString(); entryKey(stored) == key)
            return stored;
    return entry;
}
