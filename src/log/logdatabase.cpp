#include "logdatabase.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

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
    "CREATE INDEX IF NOT EXISTS log_period_entry ON log (tahun, bulan, Entry)",
    "CREATE INDEX IF NOT EXISTS log_entry ON log (Entry)",
    "CREATE INDEX IF NOT EXISTS harga_entry ON harga (entry)",
};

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

// What tells the file at path from another one, or from itself after another program wrote
// it: which file it is, its size and when it was last written. Empty when there is none.
QByteArray fileIdentity(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(qulonglong(info.st_dev)) + ':' +
           QByteArray::number(qulonglong(info.st_ino)) + ':' +
           QByteArray::number(qlonglong(info.st_size)) + ':' +
           QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec));
#else
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QByteArray::number(info.size()) + ':' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
#endif
}

} // namespace

LogDatabase::LogDatabase(QString name, QString path, Mode mode)
    : m_name(std::move(name))
    , m_path(std::move(path))
    , m_mode(mode)
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name).setDatabaseName(m_path);
}

LogDatabase::~LogDatabase()
{
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

std::unique_ptr<LogDatabase> LogDatabase::open(const QString& path, QString* error, Mode mode,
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
            if (error)
                *error = QStringLiteral("The usage log \"%1\" cannot be used: %2")
                             .arg(path, locked ? QStringLiteral("another program keeps it locked.")
                                               : problem);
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

bool LogDatabase::ensureCurrent(QString* error, bool* reopened)
{
    if (!m_identity.isEmpty() && fileIdentity(m_path) == m_identity && connection().isOpen())
        return true;
    if (reopened)
        *reopened = true;
    const QString problem = attach();
    if (problem.isEmpty())
        return true;
    if (error)
        *error = problem == QLatin1String("locked")
                     ? QStringLiteral("another program keeps it locked.")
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
        const QString problem = checkExistingTables(db);
        if (!problem.isEmpty()) {
            db.close();
            return problem.endsWith(QLatin1Char('.')) || problem == QLatin1String("locked")
                       ? problem
                       : problem + QLatin1Char('.');
        }
        if (m_mode == ReadOnly) {
            m_identity = fileIdentity(m_path);
            return {};
        }
        db.close();
        if (!info.isWritable())
            return QStringLiteral("the file is read-only.");
    }
    db.setConnectOptions(busy);
    if (!db.open())
        return failed(db.lastError());
    QSqlQuery q(db);
    for (const char* statement : schema)
        if (!q.exec(QString::fromLatin1(statement))) {
            const QString problem = failed(q.lastError());
            db.close();
            return problem;
        }
    m_identity = fileIdentity(m_path);
    return {};
}
