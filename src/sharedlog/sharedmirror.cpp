#include "sharedmirror.h"

#include "sqlrun.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

QString stateValue(const QSqlDatabase& mirror, const QString& name)
{
    QSqlQuery q(mirror);
    if (execWith(q, QStringLiteral("SELECT value FROM mirrorstate WHERE name = ?"), {name}) &&
        q.next())
        return q.value(0).toString();
    return {};
}

bool setState(QSqlQuery& q, const QString& name, const QVariant& value)
{
    return execWith(
        q, QStringLiteral("INSERT OR REPLACE INTO mirrorstate (name, value) VALUES (?, ?)"),
        {name, value});
}

// A small table's rows, in the order they are read; nothing when it cannot be read.
std::optional<std::vector<QVariantList>> tableRows(const QSqlDatabase& db, const QString& statement,
                                                   int columns)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(statement))
        return std::nullopt;
    std::vector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int column = 0; column < columns; ++column)
            row << q.value(column);
        rows.push_back(row);
    }
    return rows;
}

// The same rows, compared as their text (the server's numbers and NULLs come typed
// otherwise than SQLite's).
bool sameRows(const std::vector<QVariantList>& a, const std::vector<QVariantList>& b)
{
    const auto text = [](const QVariant& v) {
        return v.isNull() ? QStringLiteral("\u0000") : v.toString();
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const QVariantList& x, const QVariantList& y) {
                          return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                                            [&](const QVariant& v, const QVariant& w) {
                                                return text(v) == text(w);
                                            });
                      });
}

QString readError(const QSqlError& error)
{
    return QStringLiteral("the shared log cannot be read: ") + error.text().simplified();
}

QString keptError(const QSqlError& error)
{
    return QStringLiteral("the copy of the shared log cannot be kept: ") +
           error.text().simplified();
}

// The steps of a pull, each in the copy's open transaction: false, with why in error, ends it.

// The bands of the rows copied (their revisions after revision, up to last), copied anew. A
// row written again meanwhile has a later revision: its bands come with it at the next pull.
bool copyRowBands(const QSqlDatabase& server, StatementCache& statements, qint64 revision,
                  qint64 last, QString& error)
{
    QSqlQuery bands(server);
    bands.setForwardOnly(true);
    if (!execWith(bands,
                  QStringLiteral("SELECT b.id, b.band, b.seconds, b.bytes FROM rowband b "
                                 "JOIN log a ON a.id = b.id WHERE a.revision > ? AND "
                                 "a.revision <= ?"),
                  {revision, last})) {
        error = readError(bands.lastError());
        return false;
    }
    while (bands.next()) {
        QSqlQuery* done =
            statements.run(QStringLiteral("INSERT OR REPLACE INTO rowband (id, band, seconds, "
                                          "bytes) VALUES (?, ?, ?, ?)"),
                           {bands.value(0), bands.value(1), bands.value(2), bands.value(3)});
        if (!done) {
            error = keptError(statements.lastError());
            return false;
        }
        done->finish();
    }
    if (bands.lastError().isValid()) {
        error = readError(bands.lastError());
        return false;
    }
    return true;
}

// The rows written on the server since revision, at most batch, copied with their traffic,
// start and bands (where the server keeps them); copied counts them, last is the revision of
// the last. Each is charged again before it is listed.
bool copyWrittenRows(const QSqlDatabase& server, const QSqlDatabase& db, qint64 revision, int batch,
                     bool bands, int& copied, qint64& last, QString& error)
{
    QSqlQuery rows(server);
    rows.setForwardOnly(true);
    if (!execWith(rows,
                  QStringLiteral(
                      "SELECT a.id, a.waktu, a.usera, a.entry, a.duration, a.tanggal, a.speed, "
                      "a.bulan, a.tahun, a.waktua, a.machine, a.altered, t.rx, t.tx, s.started, "
                      "a.revision "
                      "FROM log a LEFT JOIN traffic t ON t.id = a.id "
                      "LEFT JOIN rowstart s ON s.id = a.id "
                      "WHERE a.revision > ? ORDER BY a.revision LIMIT ?"),
                  {revision, batch})) {
        error = readError(rows.lastError());
        return false;
    }
    StatementCache statements(db); // each prepared once for the batch
    const auto put = [&](const QString& statement, const QVariantList& values) {
        QSqlQuery* done = statements.run(statement, values);
        if (done)
            done->finish();
        return done != nullptr;
    };
    bool ok = true;
    while (ok && rows.next()) {
        QVariantList values;
        for (int column = 0; column <= 11; ++column)
            values << rows.value(column);
        ok = put(QStringLiteral("INSERT OR REPLACE INTO log (id, waktu, Usera, Entry, Duration, "
                                "tanggal, speed, bulan, tahun, waktua, machine, altered) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 values);
        if (ok && (!rows.value(12).isNull() || !rows.value(13).isNull()))
            ok = put(QStringLiteral("INSERT OR REPLACE INTO traffic (id, rx, tx) VALUES (?, ?, ?)"),
                     {rows.value(0), rows.value(12), rows.value(13)});
        if (ok && !rows.value(14).isNull())
            ok = put(QStringLiteral("INSERT OR REPLACE INTO rowstart (id, started) VALUES (?, ?)"),
                     {rows.value(0), rows.value(14)});
        ok = ok && put(QStringLiteral("DELETE FROM rowband WHERE id = ?"), {rows.value(0)}) &&
             put(QStringLiteral("DELETE FROM rowcharge WHERE id = ?"), {rows.value(0)});
        last = rows.value(15).toLongLong();
        ++copied;
    }
    if (rows.lastError().isValid())
        error = readError(rows.lastError());
    else if (!ok)
        error = keptError(statements.lastError());
    ok = ok && !rows.lastError().isValid();
    rows.finish();
    return ok && (!bands || copied == 0 || copyRowBands(server, statements, revision, last, error));
}

// The rows erased after revision, up to last unless the copy has caught up (then all of
// them): gone from the copy too, each counted in copied.
bool removeErasedRows(const QSqlDatabase& server, const QSqlDatabase& db, qint64 revision,
                      bool caughtUp, int& copied, qint64& last, QString& error)
{
    QSqlQuery erased(server);
    erased.setForwardOnly(true);
    if (!execWith(erased,
                  QStringLiteral("SELECT id, revision FROM erasedrows WHERE revision > ?") +
                      (caughtUp ? QString() : QStringLiteral(" AND revision <= ?")),
                  caughtUp ? QVariantList{revision} : QVariantList{revision, last})) {
        error = readError(erased.lastError());
        return false;
    }
    QSqlQuery q(db);
    while (erased.next()) {
        for (const char* table : {"traffic", "rowstart", "rowband", "log"})
            if (!execWith(q,
                          QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(QLatin1String(table)),
                          {erased.value(0)})) {
                error = keptError(q.lastError());
                return false;
            }
        last = std::max(last, erased.value(1).toLongLong());
        ++copied;
    }
    return true;
}

// One of the few tables every machine shares (prices, plans): read whole, and written only
// when it changed; changed is then set.
bool copySharedTable(const QSqlDatabase& server, const QSqlDatabase& db, const QString& table,
                     const QString& columns, int count, bool& changed, QString& error)
{
    const std::optional<std::vector<QVariantList>> there = tableRows(
        server, QStringLiteral("SELECT %1 FROM %2 ORDER BY 1, 2").arg(columns, table), count);
    const std::optional<std::vector<QVariantList>> here = tableRows(
        db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns, table), count);
    if (!there) {
        error = QStringLiteral("the shared log cannot be read: its table ") + table;
        return false;
    }
    if (here && sameRows(*here, *there))
        return true;
    changed = true;
    QSqlQuery q(db);
    bool ok = q.exec(QStringLiteral("DELETE FROM %1").arg(table));
    const QString marks = QStringLiteral("?, ").repeated(count - 1) + QLatin1Char('?');
    for (const QVariantList& values : *there)
        ok = ok &&
             execWith(q,
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, marks),
                      values);
    if (!ok)
        error = keptError(q.lastError());
    return ok;
}

// A shared table added to the shared log after the others (tariffs, plans' bands): none from
// a log made before it, until its owner brings it up to date.
bool copyLaterSharedTable(const QSqlDatabase& server, const QStringList& serverTables,
                          const QSqlDatabase& db, const QString& table, const QString& columns,
                          int count, bool& changed, QString& error)
{
    if (serverTables.contains(table, Qt::CaseInsensitive))
        return copySharedTable(server, db, table, columns, count, changed, error);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table))) {
        error = keptError(q.lastError());
        return false;
    }
    if (!q.next())
        return true;
    q.finish();
    changed = true;
    if (q.exec(QStringLiteral("DELETE FROM %1").arg(table)))
        return true;
    error = keptError(q.lastError());
    return false;
}

} // namespace

bool prepareSharedMirror(const QSqlDatabase& mirror, const QString& source, QString& error)
{
    QSqlDatabase db = mirror;
    QSqlQuery q(db);
    bool ok = db.transaction();
    if (ok && !db.record(QStringLiteral("log")).contains(QStringLiteral("machine")))
        ok = q.exec(QStringLiteral("ALTER TABLE log ADD COLUMN machine TEXT COLLATE NOCASE"));
    // 1: the row was changed on the server by anyone but its own machine
    if (ok && !db.record(QStringLiteral("log")).contains(QStringLiteral("altered")))
        ok = q.exec(QStringLiteral("ALTER TABLE log ADD COLUMN altered INTEGER"));
    ok = ok &&
         q.exec(QStringLiteral(
             "CREATE INDEX IF NOT EXISTS log_machine ON log (machine, tahun, bulan, Entry)")) &&
         q.exec(QStringLiteral(
             "CREATE TABLE IF NOT EXISTS mirrorstate (name TEXT PRIMARY KEY, value TEXT)"));
    if (ok && stateValue(db, QStringLiteral("source")) != source) {
        for (const char* table : {"traffic", "rowstart", "erased", "log", "harga", "plan", "tariff",
                                  "rowcharge", "rowband", "planband"})
            ok = ok && q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        ok = ok && q.exec(QStringLiteral("DELETE FROM mirrorstate")) &&
             setState(q, QStringLiteral("source"), source) &&
             setState(q, QStringLiteral("revision"), 0);
    }
    if (ok && db.commit())
        return true;
    error = QStringLiteral("the copy of the shared log cannot be kept: ") +
            (q.lastError().isValid() ? q.lastError() : db.lastError()).text().simplified();
    db.rollback();
    return false;
}

QStringList mirroredMachines(const QSqlDatabase& mirror)
{
    QStringList machines;
    QSqlQuery q(mirror);
    // One index probe per machine, however many rows each has.
    if (q.exec(
            QStringLiteral("WITH RECURSIVE m(name) AS (SELECT MIN(machine) FROM log UNION ALL "
                           "SELECT (SELECT MIN(machine) FROM log WHERE machine > m.name) FROM m "
                           "WHERE m.name IS NOT NULL) SELECT name FROM m WHERE name IS NOT NULL")))
        while (q.next())
            machines << q.value(0).toString();
    return machines;
}

std::optional<int> pullSharedRows(const QSqlDatabase& server, const QSqlDatabase& mirror, int batch,
                                  QString& error, SharedTables tables)
{
    const qint64 revision = stateValue(mirror, QStringLiteral("revision")).toLongLong();
    // Every write and erasure on the server takes the next revision from its counter, in
    // order: a counter no further than the copy's means nothing new. Read first, so that a
    // copy that then catches up holds every revision up to it (a revision this machine cannot
    // read, or one taken and overwritten, is then not looked for again).
    std::optional<qint64> counter;
    {
        QSqlQuery q(server);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT value FROM logrevision")) && q.next())
            counter = q.value(0).toLongLong();
    }
    if (tables == SharedTables::Skip && counter && *counter <= revision)
        return 0;
    QSqlDatabase db = mirror;
    if (!db.transaction()) {
        error = keptError(db.lastError());
        return std::nullopt;
    }
    int copied = 0;
    qint64 last = revision;
    bool pricesChanged = false;
    const bool copyTables = tables == SharedTables::Copy;
    // A log made before its later tables has none of them until its owner brings it up to date.
    const QStringList serverTables = server.tables();
    bool ok = copyWrittenRows(server, db, revision, batch,
                              serverTables.contains(QStringLiteral("rowband"), Qt::CaseInsensitive),
                              copied, last, error);
    const bool caughtUp = copied < batch; // every row written since the last copy is read
    ok = ok && removeErasedRows(server, db, revision, caughtUp, copied, last, error);
    ok = ok && (!copyTables ||
                (copySharedTable(server, db, QStringLiteral("harga"),
                                 QStringLiteral("entry, harga"), 2, pricesChanged, error) &&
                 copySharedTable(server, db, QStringLiteral("plan"),
                                 QStringLiteral("entry, billing_day, per_mb, allowed_seconds, "
                                                "allowed_bytes, allowed_money, warn_at"),
                                 7, pricesChanged, error) &&
                 copyLaterSharedTable(server, serverTables, db, QStringLiteral("tariff"),
                                      QStringLiteral("entry, body"), 2, pricesChanged, error) &&
                 copyLaterSharedTable(server, serverTables, db, QStringLiteral("planband"),
                                      QStringLiteral("entry, band, allowed_seconds, "
                                                     "allowed_bytes, main_counts_all"),
                                      5, pricesChanged, error)));
    if (ok && counter && caughtUp)
        last = std::max(last, *counter);
    if (ok && copied == 0 && !pricesChanged && last == revision) { // nothing new: not written
        db.rollback();
        return 0;
    }
    QSqlQuery q(db);
    if (ok && setState(q, QStringLiteral("revision"), last) && db.commit())
        return copied;
    if (error.isEmpty())
        error = keptError(q.lastError().isValid() ? q.lastError() : db.lastError());
    db.rollback();
    return std::nullopt;
}
