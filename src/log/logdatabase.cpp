// One unit on purpose: opening the log, checking that it is the program's own and sound,
// setting it up, and opening it again when another program replaced the file share one
// connection and its state.
#include "logdatabase.h"

#include "besidefile.h"

#include "duration.h"

#include "fileidentity.h"
#include "ownwrites.h"
#include "sqlrun.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <cstdio>

namespace {

// The pages a connection keeps in memory: the log is read by index seeks (a few pages each)
// and by scans of whole listings, which a cache of any size does not spare from reading; the
// default of 2 MB would only keep a million-row scan's last pages resident.
void keepFewPages(const QSqlDatabase& db)
{
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size=-256"));
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    const int n = counter.fetchAndAddRelaxed(1) + 1;
    return QStringLiteral("ADOConnection%1").arg(n);
}

const char* const schema[] = {
    "CREATE TABLE IF NOT EXISTS log ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " waktu TEXT,"
    " Usera TEXT COLLATE NOCASE,"
    " Entry TEXT COLLATE NOCASE,"
    " Duration TEXT,"
    " tanggal TEXT,"
    " speed INTEGER,"
    " bulan TEXT COLLATE NOCASE,"
    " tahun TEXT COLLATE NOCASE,"
    " waktua INTEGER)",
    "CREATE TABLE IF NOT EXISTS harga (entry TEXT COLLATE NOCASE, harga REAL)",
    // The bytes each connection carried, beside its row: written by this program only.
    "CREATE TABLE IF NOT EXISTS traffic ("
    " id INTEGER PRIMARY KEY REFERENCES log(id),"
    " rx INTEGER,"
    " tx INTEGER)",
    // When each connection began, as an ISO 8601 timestamp with its offset from UTC: the
    // row's own date text follows the locale of the day it was written.
    "CREATE TABLE IF NOT EXISTS rowstart ("
    " id INTEGER PRIMARY KEY REFERENCES log(id),"
    " started TEXT NOT NULL)",
    // The rows the last erase took away, with their traffic and start, until the next erase:
    // what "Undo clear" puts back.
    "CREATE TABLE IF NOT EXISTS erased ("
    " id INTEGER PRIMARY KEY,"
    " waktu TEXT, Usera TEXT, Entry TEXT, Duration TEXT, tanggal TEXT, speed INTEGER,"
    " bulan TEXT, tahun TEXT, waktua INTEGER, rx INTEGER, tx INTEGER, started TEXT)",
    // Each entry's plan: its billing day, price per MB and allowances (money in
    // ten-thousandths), and the per cents warned at.
    "CREATE TABLE IF NOT EXISTS plan ("
    " entry TEXT COLLATE NOCASE PRIMARY KEY,"
    " billing_day INTEGER NOT NULL,"
    " per_mb INTEGER, allowed_seconds INTEGER, allowed_bytes INTEGER, allowed_money INTEGER,"
    " warn_at TEXT NOT NULL)",
    // What a plan's limit does on this machine once reached, and the limits that acted, each
    // once per entry and period. Never shared: no other machine tells this one to act.
    "CREATE TABLE IF NOT EXISTS planaction ("
    " entry TEXT COLLATE NOCASE PRIMARY KEY,"
    " act_at INTEGER NOT NULL, act TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS planacted ("
    " entry TEXT COLLATE NOCASE, period_start TEXT, percent INTEGER, done TEXT,"
    " PRIMARY KEY (entry, period_start))",
    // Entries billed by a tariff (its text as written), and the charge for each of their
    // rows' time in ten-thousandths, with the seconds, the tariff and price, and the bytes by
    // band it was computed for.
    "CREATE TABLE IF NOT EXISTS tariff ("
    " entry TEXT COLLATE NOCASE PRIMARY KEY, body TEXT NOT NULL)",
    // And, for connections recorded with a tariff in force, the seconds and bytes of each band
    // (by name; empty: no band's) in the row's connection.
    "CREATE TABLE IF NOT EXISTS rowband ("
    " id INTEGER NOT NULL, band TEXT NOT NULL, seconds INTEGER NOT NULL, bytes INTEGER NOT NULL,"
    " PRIMARY KEY (id, band))",
    "CREATE TABLE IF NOT EXISTS rowcharge ("
    " id INTEGER PRIMARY KEY, seconds INTEGER NOT NULL, charge INTEGER NOT NULL, basis TEXT,"
    " bytes INTEGER)",
    // The warnings given, each once per entry, period and per cent.
    "CREATE TABLE IF NOT EXISTS planwarning ("
    " entry TEXT COLLATE NOCASE, period_start TEXT, percent INTEGER,"
    " PRIMARY KEY (entry, period_start, percent))",
    // A plan's allowances for one band of its entry's tariff (a night allowance), with whether
    // the main allowances count that band's use too (1) or leave it to these (0); and the
    // warnings given of them, each once per entry, band, period and per cent.
    "CREATE TABLE IF NOT EXISTS planband ("
    " entry TEXT COLLATE NOCASE, band TEXT COLLATE NOCASE,"
    " allowed_seconds INTEGER, allowed_bytes INTEGER, main_counts_all INTEGER NOT NULL,"
    " PRIMARY KEY (entry, band))",
    // Corrections of a plan's counted traffic to match its provider's own meter, each for the
    // period that starts on its day (bytes, more or less); kept on this machine.
    "CREATE TABLE IF NOT EXISTS planadjust ("
    " entry TEXT COLLATE NOCASE, period_start TEXT, bytes INTEGER NOT NULL,"
    " PRIMARY KEY (entry, period_start))",
    "CREATE TABLE IF NOT EXISTS planbandwarning ("
    " entry TEXT COLLATE NOCASE, band TEXT COLLATE NOCASE, period_start TEXT, percent INTEGER,"
    " PRIMARY KEY (entry, band, period_start, percent))",
    // For the shared log: this file's key there, made once, and each row's figures as they
    // were last sent to it.
    "CREATE TABLE IF NOT EXISTS sharedkey (key TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sharedsent ("
    " id INTEGER PRIMARY KEY,"
    " waktua INTEGER, rx INTEGER, tx INTEGER)",
    // A month's rows of an entry, and the sums of its seconds read from the index alone (the
    // chart, a plan's period). It replaces the first index on year, month and entry, which
    // it serves in full.
    "CREATE INDEX IF NOT EXISTS log_usage ON log (tahun, bulan, Entry, Usera, waktua)",
    "DROP INDEX IF EXISTS log_period_entry",
    "CREATE INDEX IF NOT EXISTS log_entry ON log (Entry)",
    "CREATE INDEX IF NOT EXISTS harga_entry ON harga (entry)",
};

// A log last written by an older version, or by another program, lacks the tables added
// since (traffic, plans, ...): read as it is, each of them stands empty beside it, for this
// connection only, and the file is not written.
QString standInForNewerTables(const QSqlDatabase& db)
{
    const QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS ");
    const QStringList tables = db.tables();
    QSqlQuery q(db);
    for (const char* statement : schema) {
        const QString text = QString::fromLatin1(statement);
        if (!text.startsWith(create))
            continue;
        const QString table = text.mid(create.size()).section(QLatin1Char(' '), 0, 0);
        if (tables.contains(table, Qt::CaseInsensitive))
            continue;
        if (!q.exec(QStringLiteral("CREATE TEMP TABLE ") + text.mid(create.size())))
            return q.lastError().text().simplified();
    }
    return {};
}

struct TableColumns {
    const char* table;
    QStringList columns;
};

const TableColumns requiredColumns[] = {
    {"log",
     {QStringLiteral("id"), QStringLiteral("waktu"), QStringLiteral("usera"),
      QStringLiteral("entry"), QStringLiteral("duration"), QStringLiteral("tanggal"),
      QStringLiteral("speed"), QStringLiteral("bulan"), QStringLiteral("tahun"),
      QStringLiteral("waktua")}},
    {"harga", {QStringLiteral("entry"), QStringLiteral("harga")}},
    {"plan",
     {QStringLiteral("entry"), QStringLiteral("billing_day"), QStringLiteral("per_mb"),
      QStringLiteral("allowed_seconds"), QStringLiteral("allowed_bytes"),
      QStringLiteral("allowed_money"), QStringLiteral("warn_at")}},
    {"planwarning",
     {QStringLiteral("entry"), QStringLiteral("period_start"), QStringLiteral("percent")}},
    {"planaction", {QStringLiteral("entry"), QStringLiteral("act_at"), QStringLiteral("act")}},
    {"planband",
     {QStringLiteral("entry"), QStringLiteral("band"), QStringLiteral("allowed_seconds"),
      QStringLiteral("allowed_bytes"), QStringLiteral("main_counts_all")}},
    {"planacted",
     {QStringLiteral("entry"), QStringLiteral("period_start"), QStringLiteral("percent"),
      QStringLiteral("done")}},
    {"erased",
     {QStringLiteral("id"), QStringLiteral("waktu"), QStringLiteral("usera"),
      QStringLiteral("entry"), QStringLiteral("duration"), QStringLiteral("tanggal"),
      QStringLiteral("speed"), QStringLiteral("bulan"), QStringLiteral("tahun"),
      QStringLiteral("waktua"), QStringLiteral("rx"), QStringLiteral("tx"),
      QStringLiteral("started")}},
};

bool isLocked(const QSqlError& error)
{
    // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes.
    const int code = error.nativeErrorCode().toInt();
    return (code & 0xff) == 5 || (code & 0xff) == 6;
}

// "locked" when another program holds the file, else the engine's reason.
QString describe(const QSqlError& error)
{
    return isLocked(error) ? QStringLiteral("locked") : error.databaseText();
}

// Empty when the database is empty (ours to set up) or holds a log with every column the
// program uses; otherwise why it is not a usage log.
QString checkExistingTables(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master")))
        return describe(q.lastError());
    bool empty = true;
    while (q.next())
        empty = false;
    const QStringList tables = db.tables();
    if (!empty && !tables.contains(QStringLiteral("log"), Qt::CaseInsensitive))
        return QStringLiteral("it is the database of another program (it has no table log)");
    for (const TableColumns& t : requiredColumns) {
        const QString table = QString::fromLatin1(t.table);
        if (!tables.contains(table, Qt::CaseInsensitive))
            continue;
        const QSqlRecord record = db.record(table);
        for (const QString& column : t.columns)
            if (record.indexOf(column) < 0)
                return QStringLiteral("table %1 has no column %2").arg(table, column);
    }
    // Rows are found again by their id: it must be the table's own key.
    if (tables.contains(QStringLiteral("log"), Qt::CaseInsensitive)) {
        if (!q.exec(QStringLiteral("PRAGMA table_info(log)")))
            return describe(q.lastError());
        while (q.next())
            if (q.value(1).toString().compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0 &&
                (q.value(2).toString().compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) !=
                     0 ||
                 q.value(5).toInt() != 1))
                return QStringLiteral("the id of table log is not an INTEGER PRIMARY KEY");
    }
    return {};
}

// Empty when SQLite's quick check finds the file sound; else what it found.
QString quickCheck(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(3)")))
        return describe(q.lastError());
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    if (found == QStringList{QStringLiteral("ok")})
        return {};
    return QStringLiteral("it is damaged (%1); it was left as it is.")
        .arg(found.join(QStringLiteral("; ")));
}

// Inside the open transaction: a row inserted and rewritten as the program writes its rows,
// with its traffic, read back, then undone. Empty when it all went as written.
QString probeWrite(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    const QString refused = QStringLiteral("table log does not take the program's rows (%1).");
    if (!q.exec(QStringLiteral("SAVEPOINT probe")))
        return describe(q.lastError());
    const QVariantList row{
        QStringLiteral("12:00:00"), QStringLiteral("Local"),  QStringLiteral("probe"),
        QStringLiteral("0:0:1"),    QStringLiteral("1/1/00"), 0,
        QStringLiteral("01"),       QStringLiteral("00"),     1};
    QString problem;
    q.prepare(QStringLiteral("insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,"
                             "tahun,waktua) VALUES(?,?,?,?,?,?,?,?,?)"));
    for (const QVariant& value : row)
        q.addBindValue(value);
    if (!q.exec()) {
        problem = refused.arg(q.lastError().databaseText());
    } else {
        const qint64 id = q.lastInsertId().toLongLong();
        // Rewritten with what a connection's row holds over its life (a minute, ten hours),
        // each read back: a check or trigger that fires on some values only is found here,
        // not at the row of a real connection.
        for (const qint64 seconds : {qint64(60), qint64(36'000)}) {
            if (!problem.isEmpty())
                break;
            QSqlQuery life(db);
            if (!life.prepare(QStringLiteral("UPDATE log SET duration=?,waktua=? WHERE id=?")))
                break;
            life.addBindValue(olahwaktu(seconds));
            life.addBindValue(seconds);
            life.addBindValue(id);
            if (!life.exec() || life.numRowsAffected() != 1) {
                problem = refused.arg(life.lastError().isValid()
                                          ? life.lastError().databaseText()
                                          : QStringLiteral("a rewrite changed no row"));
                break;
            }
            life.prepare(QStringLiteral("SELECT duration, waktua FROM log WHERE id=?"));
            life.addBindValue(id);
            if (!life.exec() || !life.next() || life.value(0).toString() != olahwaktu(seconds) ||
                life.value(1).toLongLong() != seconds)
                problem = refused.arg(
                    QStringLiteral("a rewrite to %1 s does not stay as written").arg(seconds));
            life.finish();
        }
        q.prepare(QStringLiteral("UPDATE log SET duration=?,waktua=? WHERE id=?"));
        q.addBindValue(QStringLiteral("0:0:2"));
        q.addBindValue(2);
        q.addBindValue(id);
        QSqlQuery traffic(db);
        traffic.prepare(
            QStringLiteral("INSERT OR REPLACE INTO traffic (id, rx, tx) VALUES (?,1,1)"));
        traffic.addBindValue(id);
        QSqlQuery back(db);
        back.prepare(QStringLiteral("SELECT waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,"
                                    "waktua FROM log WHERE id=?"));
        back.addBindValue(id);
        if (!problem.isEmpty()) {
            // said above
        } else if (!q.exec() || q.numRowsAffected() != 1) {
            problem =
                refused.arg(q.lastError().isValid() ? q.lastError().databaseText()
                                                    : QStringLiteral("a rewrite changed no row"));
        } else if (!traffic.exec()) {
            problem = QStringLiteral("table traffic does not take the program's rows (%1).")
                          .arg(traffic.lastError().databaseText());
        } else if (!back.exec() || !back.next()) {
            problem = refused.arg(QStringLiteral("the row written is not there"));
        } else {
            QVariantList expected = row;
            expected[3] = QStringLiteral("0:0:2");
            expected[8] = 2;
            for (int i = 0; i < expected.size() && problem.isEmpty(); ++i)
                if (back.value(i).toString() != expected[i].toString())
                    problem = refused.arg(
                        QStringLiteral("it changes what is written into column %1").arg(i + 1));
        }
        back.finish(); // no statement may be running when the probe is undone
        traffic.finish();
    }
    q.finish();
    if (!q.exec(QStringLiteral("ROLLBACK TO probe")) || !q.exec(QStringLiteral("RELEASE probe")))
        return describe(q.lastError());
    return problem;
}

} // namespace

LogDatabase::LogDatabase(QString name, QString path, Mode mode)
    : m_name(std::move(name))
    , m_path(std::move(path))
    , m_mode(mode)
    , m_otherWrites(std::make_shared<OwnWrites>())
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name).setDatabaseName(m_path);
}

LogDatabase::~LogDatabase()
{
    bool asKnown = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        // The file as this connection checked it and last wrote it, nobody else since: the
        // next start need not check the whole file again unless something else changes it.
        asKnown = db.isOpen() && m_mode != ReadOnly && stillKnown();
        db.close();
    } // no handle of the connection left: it is removed, not only closed
    QSqlDatabase::removeDatabase(m_name);
    if (asKnown)
        keepCheckedStamp(fileIdentity(m_path));
}

bool LogDatabase::fileHasTable(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    return execWith(q,
                    QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND "
                                   "name = ? COLLATE NOCASE"),
                    {table}) &&
           q.next();
}

QString LogDatabase::checkedStampPath(const QString& logPath)
{
    return logPath + QStringLiteral(".checked");
}

void LogDatabase::keepCheckedStamp(const QByteArray& identity) const
{
    QString error;
    if (!identity.isEmpty() && !writeBesideFile(checkedStampPath(m_path), identity, error))
        qWarning("dialtally: %s is not written: %s", qUtf8Printable(checkedStampPath(m_path)),
                 qUtf8Printable(error));
}

bool LogDatabase::checkedAsItIs() const
{
    // A stamp that is not a plain file is never read (nor taken for one): the log is checked.
    QString error;
    const QByteArray identity = fileIdentity(m_path);
    return !identity.isEmpty() && readBesideFile(checkedStampPath(m_path), 256, error) == identity;
}

std::unique_ptr<LogDatabase> LogDatabase::open(const QString& path, QString& error, Mode mode,
                                               int lockWaitMs)
{
    std::unique_ptr<LogDatabase> log(new LogDatabase(nextConnectionName(), path, mode));
    const QDeadlineTimer deadline(lockWaitMs);
    bool told = false;
    for (;;) {
        const QString problem = log->attach();
        if (problem.isEmpty())
            return log;
        const bool locked = problem == QLatin1String("locked");
        if (!locked || deadline.hasExpired()) {
            error = QStringLiteral("The usage log \"%1\" cannot be used: %2")
                        .arg(path,
                             locked ? QStringLiteral("another program keeps it locked.") : problem);
            return nullptr;
        }
        if (!told) {
            std::fprintf(stderr, "dialtally: waiting for another program to release %s\n",
                         qUtf8Printable(path));
            told = true;
        }
        QThread::msleep(100);
    }
}

void LogDatabase::setBusyTimeout(int ms)
{
    m_busyTimeoutMs = ms;
    QSqlDatabase db = connection();
    if (db.isOpen())
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(ms));
}

void LogDatabase::noteOwnWrite()
{
    if (!m_identity.isEmpty())
        m_identity = fileIdentity(m_path);
}

bool LogDatabase::stillKnown()
{
    if (m_identity.isEmpty())
        return false;
    const QByteArray now = fileIdentity(m_path);
    if (now == m_identity)
        return true;
    if (now.isEmpty() || now != m_otherWrites->last())
        return false;
    m_identity = now;
    return true;
}

bool LogDatabase::ensureCurrent(QString& error, bool* reopened)
{
    if (connection().isOpen() && stillKnown())
        return true;
    if (reopened)
        *reopened = true;
    const QString problem = attach();
    if (problem.isEmpty())
        return true;
    error = problem == QLatin1String("locked") ? QStringLiteral("another program keeps it locked.")
                                               : problem;
    return false;
}

// Opens the connection on the file at the path; "locked" when another program holds it, else
// empty or why the file cannot serve as the log.
QString LogDatabase::attach()
{
    QSqlDatabase db = connection();
    db.close();
    m_identity.clear();
    auto failed = [](const QSqlError& e) {
        const QString why = describe(e);
        return why == QLatin1String("locked") ? why : why + QLatin1Char('.');
    };

    const QFileInfo info(m_path);
    const bool existed = info.exists();
    if (existed && !info.isFile())
        return QStringLiteral("it is not a file.");
    if (!existed && m_mode == ReadOnly)
        return QStringLiteral("nothing has been logged yet.");
    if (!existed && !QDir().mkpath(info.absolutePath()))
        return QStringLiteral("its folder cannot be created.");

    const QString busy = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs);
    if (existed) {
        // Look before writing anything: a file that is not a log stays untouched.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;") + busy);
        if (!db.open())
            return failed(db.lastError());
        keepFewPages(db);
        const QString problem = checkExistingTables(db);
        if (!problem.isEmpty()) {
            db.close();
            return problem.endsWith(QLatin1Char('.')) || problem == QLatin1String("locked")
                       ? problem
                       : problem + QLatin1Char('.');
        }
        if (m_mode == ReadOnly) {
            if (const QString missing = standInForNewerTables(db); !missing.isEmpty()) {
                db.close();
                return missing;
            }
            m_identity = fileIdentity(m_path);
            return {};
        }
        // Damage anywhere in the file, not only in its tables' definitions, before anything
        // is written into it; not looked for again in a file nothing touched since the
        // program closed it (the check reads the whole file: a fifth of a second for a
        // million rows).
        const QString damage = checkedAsItIs() ? QString() : quickCheck(db);
        db.close();
        if (!damage.isEmpty())
            return damage;
        if (!info.isWritable())
            return QStringLiteral("the file is read-only.");
    }
    db.setConnectOptions(busy);
    if (!db.open())
        return failed(db.lastError());
    keepFewPages(db);
    // The tables, and a row written as the program writes them, in one transaction that is
    // kept only when that row went in and came back as written: a table that refuses the
    // program's rows (another column that must be filled, a check, a trigger) is found now,
    // not at the first connection, and the file is left as it was.
    QString problem;
    if (!db.transaction()) {
        problem = failed(db.lastError());
    } else {
        QSqlQuery q(db);
        for (const char* statement : schema)
            if (problem.isEmpty() && !q.exec(QString::fromLatin1(statement)))
                problem = failed(q.lastError());
        // A column added to a table since it was first made.
        if (problem.isEmpty() &&
            !db.record(QStringLiteral("rowcharge")).contains(QStringLiteral("bytes")) &&
            !q.exec(QStringLiteral("ALTER TABLE rowcharge ADD COLUMN bytes INTEGER")))
            problem = failed(q.lastError());
        if (problem.isEmpty())
            problem = probeWrite(db);
        if (problem.isEmpty() && !db.commit())
            problem = failed(db.lastError());
        if (!problem.isEmpty())
            db.rollback();
    }
    if (!problem.isEmpty()) {
        db.close();
        return problem;
    }
    m_identity = fileIdentity(m_path);
    return {};
}
