/*
 * Keeps a shared log on a server in step with this machine's SQLite log, using a worker object on
 * its own thread. SharedLogSync lives on the caller's thread and passes rowWritten and erase to
 * the worker as queued calls. The worker sends its results back as state, pulled and erased
 * signals. Each worker pass sends rows in batches and now and then rechecks what the server holds.
 * It then copies other machines' rows into a local mirror and chooses whether to run again at once
 * or retry with a growing delay. The worker sets an atomic timestamp during each pass, and
 * SharedLogSync's watch timer polls it to report a server that has stopped answering. The free
 * functions do a one-off mirror update, or a listing, for commands run outside that thread.
 */
#include "sharedsync.h"

#include "charges.h"
#include "sharedmirror.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSysInfo>

#include <algorithm>

namespace {

// Gives each QSqlDatabase connection a name of its own, because connections are registered
// globally by name. For example, the first call with "Command" gives SharedLogCommand1 and the
// next gives SharedLogCommand2.
QString connectionName(const char* what)
{
    // fetchAndAddRelaxed returns the old value, so adding 1 makes the first name end in 1. Being
    // atomic, the counter keeps names distinct even when two threads ask at the same time.
    static QAtomicInt counter;
    return QStringLiteral("SharedLog%1%2")
        .arg(QLatin1String(what))
        .arg(counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace

QString sharedMachineName(const QString& setting)
{
    // A blank or all-space setting falls back to the host name; " desk " gives "desk".
    const QString name = setting.trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

bool updateSharedMirror(const SharedLogAddress& address, const QString& mirrorPath, QString& error)
{
    const std::unique_ptr<LogDatabase> mirror = LogDatabase::open(mirrorPath, error);
    // The mirror is opened and prepared first; if that fails, the server is never contacted.
    if (!mirror || !prepareSharedMirror(mirror->connection(), address.text(), error))
        return false;
    const QString name = connectionName("Command");
    bool done = false;
    if (const std::optional<QSqlDatabase> server = openSharedLog(address, name, error)) {
        if (prepareSharedLog(*server, false, error)) {
            std::optional<int> pulled;
            // Pulls again while a full batch comes back. A shorter one, such as 1200 of 5000,
            // means the mirror has caught up, and a failure (nullopt) ends the loop with done left
            // false.
            do
                pulled =
                    pullSharedRows(*server, mirror->connection(), SharedLogWorker::pullRows, error);
            while (pulled && *pulled == SharedLogWorker::pullRows);
            // The rows of entries billed by a tariff are charged before they are listed.
            done = pulled.has_value() && refreshCharges(mirror->connection(), error);
        }
    }
    // Reached after the optional holding the server's QSqlDatabase has gone out of scope, so no
    // copy of the connection is alive when its name is removed; this runs whether or not the open
    // succeeded.
    QSqlDatabase::removeDatabase(name);
    return done;
}

QStringList copiedMachines(const QString& mirrorPath)
{
    if (!QFileInfo::exists(mirrorPath)) // opening would make an empty one
        return {};
    QString error;
    const std::unique_ptr<LogDatabase> mirror = LogDatabase::open(mirrorPath, error);
    // When the mirror cannot be opened, the reason in error is dropped and the list is empty.
    return mirror ? mirroredMachines(mirror->connection()) : QStringList{};
}

SharedLogSync::SharedLogSync(const QString& localPath, const QString& mirrorPath,
                             const SharedLogAddress& address, const QString& machine,
                             std::shared_ptr<OwnWrites> localWrites, QObject* parent)
    : QObject(parent)
    , m_thread(std::make_unique<QThread>())
    , m_warning(address.tlsWarning())
{
    m_thread->setObjectName(QStringLiteral("shared log"));
    // Created without a parent, since only a parentless object can be moved to another thread; it
    // is deleted on that thread once the thread finishes.
    m_worker = new SharedLogWorker(localPath, mirrorPath, address, machine,
                                   std::move(localWrites)); // deleted there
    m_worker->moveToThread(m_thread.get());
    // begin runs on the new thread, so the timers and database connections it creates belong to
    // that thread.
    connect(m_thread.get(), &QThread::started, m_worker, &SharedLogWorker::begin);
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    // These signals cross threads and are queued, so take and the re-emitted signals run on this
    // object's thread.
    connect(m_worker, &SharedLogWorker::state, this, &SharedLogSync::take);
    connect(m_worker, &SharedLogWorker::pulled, this, &SharedLogSync::mirrorUpdated);
    connect(m_worker, &SharedLogWorker::erased, this, &SharedLogSync::erased);
    // The watch fires every 5000 ms, so a call that hangs is reported between 15 and 20 seconds
    // after it began.
    m_watch.setInterval(SharedLogWorker::silentAfterMs / 3);
    connect(&m_watch, &QTimer::timeout, this, &SharedLogSync::watch);
    m_watch.start();
    m_thread->start();
}

SharedLogSync::~SharedLogSync()
{
    m_watch.stop();
    // Stops state updates that are still queued from reaching this object while it is being
    // destroyed.
    disconnect(m_worker, nullptr, this, nullptr);
    // The last writes are sent first where the server is there; where it is not, they wait.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] {
        worker->finish();
        QThread::currentThread()->quit();
    });
    // Waits for the connection timeout in ms plus 2000, which leaves room for a connection attempt
    // still in progress.
    if (!m_thread->wait(QDeadlineTimer(sharedLogConnectSeconds * 1000 + 2000))) {
        qWarning("dialtally: the shared log's server has not answered; the program ends "
                 "without waiting for it (the rows it has not taken are sent next time)");
        (void)m_thread.release(); // ends with the process
    }
}

void SharedLogSync::rowWritten(qint64 id)
{
    // Runs on the worker's thread; the id is captured by value.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, id] { worker->rowWritten(id); });
}

void SharedLogSync::erase(const QList<qint64>& ids)
{
    // The list is captured by value, so the worker gets its own copy, independent of the caller's.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, ids] { worker->erase(ids); });
}

QString SharedLogSync::statusText() const
{
    if (m_problem.isEmpty())
        return m_warning.isEmpty() ? QString()
                                   : QStringLiteral("shared log: its server is not checked");
    // One waiting row gives the singular; 3 gives "3 rows waiting".
    return m_waiting == 1
               ? QStringLiteral("shared log unreachable: 1 row waiting")
               : QStringLiteral("shared log unreachable: %1 rows waiting").arg(m_waiting);
}

void SharedLogSync::watch()
{
    // Reads only the worker's atomic timestamp, so it can be called while the worker thread is
    // blocked inside a server call.
    const qint64 busy = m_worker->busyForMs();
    if (busy >= SharedLogWorker::silentAfterMs)
        take(m_waiting, QStringLiteral("the shared log's server does not answer"));
}

void SharedLogSync::take(qint64 waiting, const QString& problem)
{
    // Logs a problem only when it is new and non-empty, so repeated watch ticks log it once.
    if (problem != m_problem && !problem.isEmpty())
        qWarning("dialtally: %s", qUtf8Printable(problem));
    // changed fires only on a real difference, so watch ticks every 5 s with the same problem emit
    // it once.
    const bool same = waiting == m_waiting && problem == m_problem;
    m_waiting = waiting;
    m_problem = problem;
    if (!same)
        emit changed();
}

// Marks a pass that may wait for the server, for SharedLogSync's watch.
class SharedLogWorker::Busy {
public:
    // Stamps the start of a pass, and the destructor sets 0 at its end, so busyForMs is non-zero
    // only while a pass is running.
    explicit Busy(std::atomic<qint64>& since)
        : m_since(since)
    {
        m_since = QDateTime::currentMSecsSinceEpoch();
    }
    ~Busy() { m_since = 0; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    std::atomic<qint64>& m_since;
};

qint64 SharedLogWorker::busyForMs() const
{
    // Loaded once so that the zero check and the subtraction use the same value; since 1000 and
    // now 17000 give 16000.
    const qint64 since = m_busySince;
    return since == 0 ? 0 : QDateTime::currentMSecsSinceEpoch() - since;
}

SharedLogWorker::SharedLogWorker(const QString& localPath, const QString& mirrorPath,
                                 const SharedLogAddress& address, const QString& machine,
                                 std::shared_ptr<OwnWrites> localWrites)
    : m_localPath(localPath)
    , m_mirrorPath(mirrorPath)
    , m_address(address)
    , m_machine(machine)
    , m_localWrites(std::move(localWrites))
    , m_localName(connectionName("Local"))
    , m_serverName(connectionName("Server"))
{}

SharedLogWorker::~SharedLogWorker()
{
    // The sender and mirror, which were given these connections, are released before the
    // connections are closed and removed.
    m_sender.reset();
    m_mirror.reset();
    closeServer();
    // The local connection may never have been added, if begin did not run.
    if (QSqlDatabase::contains(m_localName)) {
        QSqlDatabase::database(m_localName, false).close();
        QSqlDatabase::removeDatabase(m_localName);
    }
}

void SharedLogWorker::begin()
{
    // Created here rather than in the constructor, so that these children of the moved worker are
    // made and started on the worker's thread.
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &SharedLogWorker::sync);
    m_soon = new QTimer(this); // writes a second apart make one pass
    m_soon->setSingleShot(true);
    // An interval of 0 fires once the thread's queued events are handled, so several rowWritten
    // calls that are queued together lead to one pass.
    m_soon->setInterval(0);
    connect(m_soon, &QTimer::timeout, this, &SharedLogWorker::sync);

    {
        QSqlDatabase local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_localName);
        local.setDatabaseName(m_localPath);
        // SQLite waits up to 5000 ms for a lock held by another writer before failing.
        local.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!local.open()) {
            emit state(0, QStringLiteral("the log cannot be opened to send it to the shared "
                                         "log: ") +
                              local.lastError().text());
            // Without a sender, sync and rowWritten do nothing from here on, and the pull timer is
            // never created.
            return;
        }
        m_sender = std::make_unique<SharedLogSender>(local, m_machine, [this] {
            if (m_localWrites)
                m_localWrites->noteWritten(m_localPath);
        });
    }
    QString problem;
    m_mirror = LogDatabase::open(m_mirrorPath, problem);
    if (m_mirror && !prepareSharedMirror(m_mirror->connection(), m_address.text(), problem))
        m_mirror.reset();
    if (!m_mirror) // the rows are still sent; only other machines' cannot be listed here
        qWarning("dialtally: %s", qUtf8Printable(problem));
    m_pull = new QTimer(this);
    m_pull->setInterval(pullEveryMs);
    connect(m_pull, &QTimer::timeout, this, [this] {
        if (!m_retry->isActive()) // while the server is away, the retry's wait holds
            sync();
    });
    m_pull->start();
    sync();
}

void SharedLogWorker::rowWritten(qint64 id)
{
    // There is no sender when the local log could not be opened.
    if (!m_sender)
        return;
    m_sender->rowWritten(id);
    if (!m_retry->isActive()) // while the server is away, the retry sends it
        m_soon->start();
}

void SharedLogWorker::finish()
{
    // Sends only over a connection that is already open, so shutdown does not wait on connecting
    // to a server that is away; the null checks cover a begin that stopped early.
    if (m_serverOpen)
        sync();
    if (m_retry)
        m_retry->stop();
    if (m_soon)
        m_soon->stop();
    if (m_pull)
        m_pull->stop();
}

bool SharedLogWorker::openServer(QString& problem)
{
    // An open and prepared connection is reused from pass to pass.
    if (m_serverOpen)
        return true;
    bool opened = false;
    if (const std::optional<QSqlDatabase> server =
            openSharedLog(m_address, m_serverName, problem)) {
        opened = true;
        m_serverOpen = prepareSharedLog(*server, true, problem);
    }
    // A connection that opened but failed preparation is closed, so the next try opens it again
    // from the start.
    if (opened && !m_serverOpen)
        closeServer();
    return m_serverOpen;
}

void SharedLogWorker::erase(const QList<qint64>& ids)
{
    // Marks the erase as busy, so a hanging erase is reported like a hanging send.
    const Busy busy(m_busySince);
    QString problem;
    if (openServer(problem) &&
        !eraseSharedRows(QSqlDatabase::database(m_serverName, false), ids, problem))
        closeServer();
    // Reports the number of ids asked for, or 0 with the reason when there is a problem.
    emit erased(problem.isEmpty() ? ids.size() : 0, problem);
    if (problem.isEmpty())
        sync(); // the copy learns of it now
}

void SharedLogWorker::closeServer()
{
    if (!QSqlDatabase::contains(m_serverName))
        return;
    QSqlDatabase::database(m_serverName, false).close();
    QSqlDatabase::removeDatabase(m_serverName);
    // Reset only when a connection was registered; otherwise the flag stays as it was.
    m_serverOpen = false;
}

void SharedLogWorker::sync()
{
    if (!m_sender)
        return;
    const Busy busy(m_busySince);
    // This pass replaces any retry that is still pending.
    m_retry->stop();
    QString problem;
    bool more = false;
    if (openServer(problem)) {
        const std::optional<int> sent =
            m_sender->sendSome(QSqlDatabase::database(m_serverName, false), batchRows, problem);
        if (!sent)
            closeServer(); // opened afresh at the next try: the server may have restarted
        // A full batch (500 of 500) suggests more rows wait and leads to another pass at once; 120
        // of 500 means the log has caught up.
        more = sent && *sent == batchRows;
        // Now and then, once what waited is sent: what the server holds of this machine's
        // rows is compared with what was sent, and what it lacks goes again.
        if (sent && *sent < batchRows &&
            (!m_repaired.isValid() || m_repaired.hasExpired(repairEveryMs))) {
            const std::optional<qint64> again =
                m_sender->repair(QSqlDatabase::database(m_serverName, false), problem);
            if (again)
                m_repaired.start();
            else
                closeServer();
            more = more || (again && *again > 0);
        }
        // m_serverOpen is checked again because the repair may have closed the connection.
        if (sent && m_mirror && m_serverOpen) {
            // Prices and plans are copied on the first pass, then at most once every 60000 ms.
            const bool tables =
                !m_tablesCopied.isValid() || m_tablesCopied.hasExpired(sharedTablesEveryMs);
            const std::optional<int> pulled =
                pullSharedRows(QSqlDatabase::database(m_serverName, false), m_mirror->connection(),
                               pullRows, problem, tables ? SharedTables::Copy : SharedTables::Skip);
            if (pulled && tables)
                m_tablesCopied.start();
            if (pulled && *pulled > 0)
                emit this->pulled();
            if (!pulled)
                closeServer();
            more = more || (pulled && *pulled == pullRows);
        }
    }
    QString readProblem;
    // The waiting count comes from the local log, so it is reported even when the server is away.
    const std::optional<qint64> waiting = m_sender->waiting(readProblem);
    // A server problem takes precedence over a problem reading the local log.
    if (problem.isEmpty())
        problem = readProblem;
    emit state(waiting.value_or(0), problem);
    const bool failed = !problem.isEmpty() || waiting.value_or(0) > 0;
    // Delays after failures run 5000, 10000, 20000, 40000, then 60000 each time. A pass that still
    // has more to do goes again at once instead of waiting.
    if (more) {
        m_soon->start();
    } else if (failed) {
        m_retry->start(m_retryDelayMs);
        m_retryDelayMs = std::min(m_retryDelayMs * 2, retryMaxMs);
    }
    if (!failed)
        m_retryDelayMs = retryMs;
}
