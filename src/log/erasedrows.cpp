/*
 * Makes an erase of log rows undoable by keeping them in table erased. Each erase first empties
 * erased. It then copies the chosen log rows there together with their traffic and rowstart
 * values, which the left joins turn into nulls where absent. Finally it deletes every id erased
 * holds from traffic, rowstart and log. Restoring copies erased back and empties it. Each of these
 * runs in one transaction through inTransaction, so a failing step rolls back and leaves the
 * previous erase undoable.
 */
#include "erasedrows.h"

#include "sqlrun.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The log's own columns, in the order table erased keeps them.
const QString logColumns =
    QStringLiteral("id, waktu, Usera, Entry, Duration, tanggal, speed, bulan, tahun, waktua");

// Copies the rows the condition selects into table erased, beside what is there already.
bool keep(QSqlQuery& q, const SqlCondition& where)
{
    // The where text follows the joins, so its conditions must reach the log's columns through
    // alias a.
    return execWith(q,
                    QStringLiteral("INSERT OR REPLACE INTO erased (%1, rx, tx, started) "
                                   "SELECT a.id, a.waktu, a.Usera, a.Entry, a.Duration, a.tanggal, "
                                   "a.speed, a.bulan, a.tahun, a.waktua, t.rx, t.tx, s.started "
                                   "FROM log a LEFT JOIN traffic t ON t.id = a.id "
                                   "LEFT JOIN rowstart s ON s.id = a.id ")
                            .arg(logColumns) +
                        where.text,
                    where.values);
}

// Erases what table erased now holds from the log and the tables beside it.
bool eraseKept(QSqlQuery& q)
{
    // The ids come from erased, which each erase empties first, so only this erase's rows are
    // deleted.
    for (const char* table : {"traffic", "rowstart", "log"})
        if (!q.exec(QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM erased)")
                        .arg(QLatin1String(table))))
            return false;
    return true;
}

// Runs steps in one transaction: all of them or nothing.
template <typename Steps>
bool inTransaction(const QSqlDatabase& constDb, QString& error, Steps steps)
{
    QSqlDatabase db = constDb;
    QSqlQuery q(db);
    if (db.transaction() && steps(q) && db.commit())
        return true;
    // The query's error names the failing statement; when a step failed without one, or commit
    // failed, the connection's error is used.
    error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
    db.rollback();
    return false;
}

} // namespace

bool eraseRowsWhere(const QSqlDatabase& db, const SqlCondition& where, QString& error)
{
    return inTransaction(db, error, [&](QSqlQuery& q) {
        return q.exec(QStringLiteral("DELETE FROM erased")) && keep(q, where) && eraseKept(q);
    });
}

bool eraseRowsById(const QSqlDatabase& db, const QList<qint64>& ids, QString& error)
{
    return inTransaction(db, error, [&](QSqlQuery& q) {
        if (!q.exec(QStringLiteral("DELETE FROM erased")))
            return false;
        // A few hundred bound values a statement, well inside every SQLite's limit.
        constexpr qsizetype chunk = 500;
        // Ids go in chunks of up to 500 within one transaction: 1200 ids give statements of 500,
        // 500 and 200, then one eraseKept.
        for (qsizetype first = 0; first < ids.size(); first += chunk) {
            SqlCondition where;
            QStringList marks;
            for (qsizetype i = first; i < std::min(ids.size(), first + chunk); ++i) {
                marks << QStringLiteral("?");
                where.values << ids[i];
            }
            where.text = QStringLiteral("WHERE a.id IN (") + marks.join(u',') + u')';
            if (!keep(q, where))
                return false;
        }
        return eraseKept(q);
    });
}

bool restoreErasedRows(const QSqlDatabase& db, qint64* restored, QString& error)
{
    qint64 count = 0;
    const bool ok = inTransaction(db, error, [&](QSqlQuery& q) {
        // A row whose id is back in the log already (written again since) stays as it is.
        if (!q.exec(QStringLiteral("DELETE FROM erased WHERE id IN (SELECT id FROM log)")) ||
            !q.exec(QStringLiteral("INSERT INTO log (%1) SELECT %1 FROM erased").arg(logColumns)))
            return false;
        // Read before the next exec replaces it: the rows actually brought back, without those
        // whose id had returned to the log.
        count = q.numRowsAffected();
        // A null rx or started means the row had no traffic or rowstart row when erased, so none
        // is recreated.
        return q.exec(QStringLiteral("INSERT OR REPLACE INTO traffic (id, rx, tx) "
                                     "SELECT id, rx, tx FROM erased WHERE rx IS NOT NULL")) &&
               q.exec(QStringLiteral("INSERT OR REPLACE INTO rowstart (id, started) "
                                     "SELECT id, started FROM erased WHERE started IS NOT NULL")) &&
               q.exec(QStringLiteral("DELETE FROM erased"));
    });
    if (restored)
        *restored = ok ? count : 0;
    return ok;
}

qint64 erasedRowCount(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A log without table erased, a failed query and an empty result all read as nothing to undo.
    if (!db.tables().contains(QStringLiteral("erased")) ||
        !q.exec(QStringLiteral("SELECT COUNT(*) FROM erased")) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

bool anyErasedRows(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return db.tables().contains(QStringLiteral("erased")) &&
           q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM erased)")) && q.next() &&
           q.value(0).toBool();
}
