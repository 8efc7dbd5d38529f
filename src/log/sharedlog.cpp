/*
 * Makes and checks the shared log on a database server, and sends the local log's rows into it.
 * prepareSharedLog checks a database that holds the marker, creates every table when none of their
 * names exist and creation is allowed, and otherwise leaves it untouched. SharedLogSender picks
 * local rows whose seconds or traffic differ from what sharedsent notes, upserts them on the
 * server, then notes them locally. Each server write or erase takes consecutive numbers from the
 * one logrevision counter inside its own transaction.
 */
#include "sharedlog.h"

#include "sqlrun.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace {

// Marks a database as this program's shared log, and says in which format.
constexpr const char* formatTable = "dialtally_shared";
// The value of the marker's format row; checkFormat turns away any other value, so a database
// holding another format is never written.
constexpr const char* format = "1";

// One table to create: its name and the text after CREATE TABLE name; create puts BIGSERIAL
// (PostgreSQL) or INTEGER in place of %1.
struct ServerTable {
    const char* name;
    const char* columns; // the id's type stands as %1
};

// The machine's rows and what they carry, each row unique by where it came from; the
// prices and plans every machine shares.
const ServerTable serverTables[] = {
    {"log", "(id %1 PRIMARY KEY, machine TEXT NOT NULL, local_log TEXT NOT NULL,"
            " local_id BIGINT NOT NULL, waktu TEXT, usera TEXT, entry TEXT, duration TEXT,"
            " tanggal TEXT, speed INTEGER, bulan TEXT, tahun TEXT, waktua BIGINT,"
            " revision BIGINT NOT NULL, UNIQUE (machine, local_log, local_id))"},
    {"traffic", "(id BIGINT PRIMARY KEY REFERENCES log (id) ON DELETE CASCADE, rx BIGINT,"
                " tx BIGINT)"},
    {"rowstart", "(id BIGINT PRIMARY KEY REFERENCES log (id) ON DELETE CASCADE,"
                 " started TEXT NOT NULL)"},
    {"harga", "(entry TEXT, harga DOUBLE PRECISION)"},
    // The ids of rows erased, for the copies on every machine; and the count of revisions.
    {"erasedrows", "(id BIGINT PRIMARY KEY, revision BIGINT NOT NULL)"},
    {"logrevision", "(value BIGINT NOT NULL)"},
    {"plan", "(entry TEXT PRIMARY KEY, billing_day INTEGER NOT NULL, per_mb BIGINT,"
             " allowed_seconds BIGINT, allowed_bytes BIGINT, allowed_money BIGINT,"
             " warn_at TEXT NOT NULL)"},
};

// Indexes, and the count of revisions from zero.
const char* const serverSetup[] = {
    "CREATE INDEX log_usage ON log (tahun, bulan, entry, usera, waktua)",
    "CREATE INDEX log_machine ON log (machine, tahun, bulan)",
    "CREATE UNIQUE INDEX log_revision ON log (revision)",
    "CREATE INDEX erasedrows_revision ON erasedrows (revision)",
    "INSERT INTO logrevision (value) VALUES (0)",
};

// The columns of the server's tables the program writes and reads.
const std::pair<const char*, const char*> requiredColumns[] = {
    {"log", "id machine local_log local_id waktu usera entry duration tanggal speed bulan tahun "
            "waktua"},
    {"traffic", "id rx tx"},
    {"rowstart", "id started"},
    {"harga", "entry harga"},
    {"erasedrows", "id revision"},
    {"logrevision", "value"},
    {"plan", "entry billing_day per_mb allowed_seconds allowed_bytes allowed_money warn_at"},
};

// simplified() folds line breaks and runs of spaces into single spaces, so a driver's multi-line
// message reads as one line inside the longer error texts.
QString failed(const QSqlError& e)
{
    return e.text().simplified();
}

bool isPostgres(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

// Whether table is there, asked of the database itself (a name's case is the server's).
bool hasTable(const QSqlDatabase& db, const QString& table)
{
    return db.tables().contains(table, Qt::CaseInsensitive);
}

// Empty when the format row matches and each table has every column in requiredColumns, else the
// reason. With no format row, q.isValid() is false after next() and the message says "none"; a row
// holding 2 gives "another format (2)". Extra columns on the server are accepted.
QString checkFormat(const QSqlDatabase& server)
{
    QSqlQuery q(server);
    if (!q.exec(QStringLiteral("SELECT value FROM %1 WHERE name = 'format'")
                    .arg(QLatin1String(formatTable))))
        return failed(q.lastError());
    if (!q.next() || q.value(0).toString() != QLatin1String(format))
        return QStringLiteral("it holds a shared log of another format (%1); it is left as it is")
            .arg(q.isValid() ? q.value(0).toString() : QStringLiteral("none"));
    for (const auto& [table, columns] : requiredColumns) {
        const QSqlRecord record = server.record(QLatin1String(table));
        for (const QString& column : QString::fromLatin1(columns).split(QLatin1Char(' ')))
            if (!record.contains(column))
                return QStringLiteral("its table %1 has no column %2; it is left as it is")
                    .arg(QLatin1String(table), column);
    }
    return {};
}

// Makes every table, index and the marker in one transaction. Once a statement fails, the
// problem.isEmpty() guards skip every later one, the transaction is rolled back and the driver's
// message returned.
QString create(const QSqlDatabase& server)
{
    QSqlDatabase db = server;
    if (!db.transaction())
        return failed(db.lastError());
    QSqlQuery q(db);
    QString problem;
    const QString idType = isPostgres(server) ? QStringLiteral("BIGSERIAL")
                                              : QStringLiteral("INTEGER"); // SQLite's rowid
    for (const ServerTable& table : serverTables)
        if (problem.isEmpty() &&
            !q.exec(
                QStringLiteral("CREATE TABLE %1 %2")
                    .arg(QLatin1String(table.name),
                         QString::fromLatin1(table.columns).replace(QStringLiteral("%1"), idType))))
            problem = failed(q.lastError());
    // Indexes come after the tables they name; the last statement puts logrevision's single row at
    // 0, which takeRevisions updates and reads.
    for (const char* index : serverSetup)
        if (problem.isEmpty() && !q.exec(QLatin1String(index)))
            problem = failed(q.lastError());
    if (problem.isEmpty() &&
        !(q.exec(QStringLiteral("CREATE TABLE %1 (name TEXT PRIMARY KEY, value TEXT NOT NULL)")
                     .arg(QLatin1String(formatTable))) &&
          execWith(q,
                   QStringLiteral("INSERT INTO %1 (name, value) VALUES ('format', ?)")
                       .arg(QLatin1String(formatTable)),
                   {QLatin1String(format)})))
        problem = failed(q.lastError());
    if (problem.isEmpty() && !db.commit())
        problem = failed(db.lastError());
    if (!problem.isEmpty())
        db.rollback();
    return problem;
}

// Takes count revisions for the rows a transaction writes or erases, and gives the last.
// The counter's row stays locked until the transaction ends: writers take their turn, and
// their revisions are committed in order, so a reader that has every revision up to one has
// everything written before it.
std::optional<qint64> takeRevisions(const QSqlDatabase& db, qint64 count, QString* error)
{
    QSqlQuery q(db);
    // Example: the counter at 40 and count 3 make it 43, which is returned; callers start from 43
    // - 3 = 40 and pre-increment, giving their rows 41, 42 and 43.
    if (!execWith(q, QStringLiteral("UPDATE logrevision SET value = value + ?"), {count}) ||
        !q.exec(QStringLiteral("SELECT value FROM logrevision")) || !q.next()) {
        *error = QStringLiteral("the shared log cannot be written: ") + failed(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

} // namespace

// Erases these server rows with their traffic and start rows and marks each id in erasedrows, all
// in one transaction: on any failure nothing is erased. An empty list takes zero revisions and
// commits.
bool eraseSharedRows(const QSqlDatabase& server, const QList<qint64>& ids, QString* error)
{
    QSqlDatabase db = server;
    if (!db.transaction()) {
        *error = QStringLiteral("the shared log cannot be erased from: ") + failed(db.lastError());
        return false;
    }
    const std::optional<qint64> last = takeRevisions(db, qint64(ids.size()), error);
    bool ok = last.has_value();
    // Example: 1200 ids with the counter at 100 give last 1300 and revision 100; the ids get 101
    // to 1300 across chunks of 500, 500 and 200.
    qint64 revision = last.value_or(0) - qint64(ids.size());
    QSqlQuery q(db);
    // A few hundred ids a statement: each row's traffic and start go with it, and a mark
    // tells the copies on every machine.
    constexpr qsizetype chunk = 500;
    for (qsizetype from = 0; ok && from < ids.size(); from += chunk) {
        const qsizetype n = std::min(chunk, ids.size() - from);
        QVariantList some, marks;
        for (qsizetype i = from; i < from + n; ++i) {
            some << ids[i];
            marks << ids[i] << ++revision;
        }
        // n is at least 1 here, so for n = 3 this is "(?, ?, ?)". The erasedrows insert binds two
        // values an id, up to 1000 a statement.
        const QString in =
            QStringLiteral("(") + QStringLiteral("?, ").repeated(n - 1) + QStringLiteral("?)");
        ok = execWith(q, QStringLiteral("DELETE FROM traffic WHERE id IN ") + in, some) &&
             execWith(q, QStringLiteral("DELETE FROM rowstart WHERE id IN ") + in, some) &&
             execWith(q, QStringLiteral("DELETE FROM log WHERE id IN ") + in, some) &&
             execWith(q,
                      QStringLiteral("INSERT INTO erasedrows (id, revision) VALUES ") +
                          QStringLiteral("(?, ?), ").repeated(n - 1) +
                          QStringLiteral("(?, ?) ON CONFLICT (id) DO UPDATE SET "
                                         "revision = excluded.revision"),
                      marks);
    }
    ok = ok && db.commit();
    // When takeRevisions failed (last empty), error already holds its reason and is kept.
    // Otherwise the failed statement's error is used, or the connection's when every statement ran
    // and the commit failed.
    if (!ok) {
        if (last)
            *error = QStringLiteral("the shared log cannot be erased from: ") +
                     failed(q.lastError().isValid() ? q.lastError() : db.lastError());
        db.rollback();
    }
    return ok;
}

// A database holding the marker is only checked; one without it but with any table named as in
// serverTables is refused untouched; an empty one is created only when mayCreate allows. Any
// problem goes to error under the database's name.
bool prepareSharedLog(const QSqlDatabase& server, bool mayCreate, QString* error)
{
    QString problem;
    if (hasTable(server, QLatin1String(formatTable))) {
        problem = checkFormat(server);
    } else {
        QStringList found;
        for (const ServerTable& table : serverTables)
            if (hasTable(server, QLatin1String(table.name)))
                found << QLatin1String(table.name);
        if (!found.isEmpty())
            problem = QStringLiteral("it already holds tables named %1 that are not a shared "
                                     "log's; it is left as it is")
                          .arg(found.join(QStringLiteral(", ")));
        else if (!mayCreate)
            problem = QStringLiteral("it holds no shared log yet (dialtally --init-log makes one)");
        else if (const QString made = create(server); !made.isEmpty())
            problem = QStringLiteral("its tables cannot be made: ") + made;
    }
    if (!problem.isEmpty())
        *error = QStringLiteral("the database %1 is not a shared log: %2")
                     .arg(server.databaseName(), problem);
    return problem.isEmpty();
}

SharedLogSender::SharedLogSender(const QSqlDatabase& local, const QString& machine)
    : m_local(local)
    , m_machine(machine)
{}

// The key fills the server's local_log column, telling apart log files sent from the same machine;
// it is cached in m_key after the first success.
bool SharedLogSender::ensureKey(QString* error)
{
    if (!m_key.isEmpty())
        return true;
    // The INSERT adds a fresh UUID only while sharedkey is empty, and the SELECT takes the oldest
    // row, so the same key comes back on every run.
    QSqlQuery q(m_local);
    // One key per log file, made the first time it is sent from.
    if (!execWith(q,
                  QStringLiteral("INSERT INTO sharedkey (key) SELECT ? WHERE NOT EXISTS "
                                 "(SELECT 1 FROM sharedkey)"),
                  {QUuid::createUuid().toString(QUuid::WithoutBraces)}) ||
        !q.exec(QStringLiteral("SELECT key FROM sharedkey ORDER BY rowid LIMIT 1")) || !q.next()) {
        *error = QStringLiteral("the log's key for the shared log cannot be kept: ") +
                 failed(q.lastError());
        return false;
    }
    m_key = q.value(0).toString();
    return true;
}

namespace {

// The rows from an id on whose figures differ from what was last sent, with what is sent.
const QString pendingRows = QStringLiteral(
    "FROM log a LEFT JOIN traffic t ON t.id = a.id LEFT JOIN sharedsent s ON s.id = a.id "
    "WHERE a.id >= ? AND (s.id IS NULL OR s.waktua IS NOT a.waktua OR s.rx IS NOT t.rx "
    "OR s.tx IS NOT t.tx)");

} // namespace

// Counts rows from m_sentBelow on with no sharedsent row or a differing waktua, rx or tx (IS NOT
// compares nulls as values). When none wait, m_sentBelow moves past the highest id: ids up to 250
// give 251, and an empty log, whose MAX is null and reads 0, gives 1.
std::optional<qint64> SharedLogSender::waiting(QString* error)
{
    QSqlQuery q(m_local);
    if (!execWith(q, QStringLiteral("SELECT COUNT(*), (SELECT MAX(id) FROM log) ") + pendingRows,
                  {m_sentBelow}) ||
        !q.next()) {
        *error = QStringLiteral("the log cannot be read: ") + failed(q.lastError());
        return std::nullopt;
    }
    const qint64 count = q.value(0).toLongLong();
    if (count == 0)
        m_sentBelow = q.value(1).toLongLong() + 1;
    return count;
}

// Lowering m_sentBelow to id makes the next waiting() and sendSome() look at that row again,
// whether it is new or changed; min keeps any lower mark already set.
void SharedLogSender::rowWritten(qint64 id)
{
    m_sentBelow = std::min(m_sentBelow, id);
}

// Sends up to batch waiting rows, lowest id first, and returns how many went (0 when none waited),
// or nothing with the reason in error. The local query is read into memory and finished before the
// server's transaction starts.
std::optional<int> SharedLogSender::sendSome(const QSqlDatabase& server, int batch, QString* error)
{
    if (!ensureKey(error))
        return std::nullopt;
    QSqlQuery rows(m_local);
    rows.setForwardOnly(true);
    if (!execWith(rows,
                  QStringLiteral("SELECT a.id, a.waktu, a.Usera, a.Entry, a.Duration, a.tanggal, "
                                 "a.speed, a.bulan, a.tahun, a.waktua, t.rx, t.tx, "
                                 "(SELECT started FROM rowstart WHERE id = a.id) ") +
                      pendingRows + QStringLiteral(" ORDER BY a.id LIMIT ?"),
                  {m_sentBelow, batch})) {
        *error = QStringLiteral("the log cannot be read: ") + failed(rows.lastError());
        return std::nullopt;
    }
    std::vector<QVariantList> pending;
    while (rows.next()) {
        QVariantList values;
        // 13 values in the select's order: 0 the local id, 1 to 9 the log's fields ending with
        // waktua, 10 rx, 11 tx, 12 the start time.
        for (int column = 0; column < 13; ++column)
            values << rows.value(column);
        pending.push_back(values);
    }
    rows.finish();
    if (pending.empty()) // nothing to ask the server
        return 0;

    QSqlDatabase db = server;
    // Rolls back the server transaction; it returns std::nullopt_t, which each return site turns
    // into an empty std::optional<int>.
    const auto giveUp = [&](const QSqlError& e) {
        *error = QStringLiteral("the shared log cannot be written: ") + failed(e);
        db.rollback();
        return std::nullopt;
    };
    if (!db.transaction())
        return giveUp(db.lastError());
    QSqlQuery row(db), traffic(db), start(db);
    const std::optional<qint64> last = takeRevisions(db, qint64(pending.size()), error);
    if (!last) {
        db.rollback();
        return std::nullopt;
    }
    qint64 revision = *last - qint64(pending.size());
    // The conflict key (machine, local_log, local_id) keeps one server row per local row: a row
    // sent again is updated in place with a new revision, and RETURNING gives the server's id in
    // either case.
    row.prepare(QStringLiteral(
        "INSERT INTO log (machine, local_log, local_id, waktu, usera, entry, duration, tanggal, "
        "speed, bulan, tahun, waktua, revision) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (machine, local_log, local_id) DO UPDATE SET waktu = excluded.waktu, "
        "usera = excluded.usera, entry = excluded.entry, duration = excluded.duration, "
        "tanggal = excluded.tanggal, speed = excluded.speed, bulan = excluded.bulan, "
        "tahun = excluded.tahun, waktua = excluded.waktua, revision = excluded.revision "
        "RETURNING id"));
    traffic.prepare(QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (?, ?, ?) "
                                   "ON CONFLICT (id) DO UPDATE SET rx = excluded.rx, "
                                   "tx = excluded.tx"));
    start.prepare(QStringLiteral(
        "INSERT INTO rowstart (id, started) VALUES (?, ?) ON CONFLICT (id) DO NOTHING"));
    for (const QVariantList& values : pending) {
        row.addBindValue(m_machine);
        row.addBindValue(m_key);
        for (int column = 0; column < 10; ++column)
            row.addBindValue(values[column]);
        row.addBindValue(++revision);
        if (!row.exec() || !row.next())
            return giveUp(row.lastError());
        const QVariant serverId = row.value(0);
        row.finish();
        // A traffic row is written only when some count is known; with both null, any traffic row
        // the server has is left as it was.
        if (!values[10].isNull() || !values[11].isNull()) {
            traffic.addBindValue(serverId);
            traffic.addBindValue(values[10]);
            traffic.addBindValue(values[11]);
            if (!traffic.exec())
                return giveUp(traffic.lastError());
        }
        if (!values[12].isNull()) {
            start.addBindValue(serverId);
            start.addBindValue(values[12]);
            if (!start.exec())
                return giveUp(start.lastError());
        }
    }
    if (!db.commit())
        return giveUp(db.lastError());
    // What the server now holds. Should this not be kept, the rows are sent again next time,
    // and the server keeps one of each.
    QSqlDatabase local = m_local;
    local.transaction();
    QSqlQuery mark(local);
    mark.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO sharedsent (id, waktua, rx, tx) VALUES (?, ?, ?, ?)"));
    bool kept = true;
    // sharedsent keeps the values pendingRows compares, so these rows stop being selected until
    // their seconds or traffic change again.
    for (const QVariantList& values : pending) {
        mark.addBindValue(values[0]);  // the row's id here
        mark.addBindValue(values[9]);  // its seconds
        mark.addBindValue(values[10]); // its traffic
        mark.addBindValue(values[11]);
        kept = kept && mark.exec();
    }
    if (!kept || !local.commit()) {
        *error = QStringLiteral("what was sent to the shared log cannot be noted: ") +
                 failed(mark.lastError());
        local.rollback();
        return std::nullopt;
    }
    return int(pending.size());
}
