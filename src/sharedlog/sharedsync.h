#pragma once
// Keeps the shared log up to date with this machine's own log, on a thread of its own: the
// window never waits for the server. Rows are written to the machine's log first, as always;
// they are sent when written, and while the server cannot be reached they wait in that log
// and are sent in order when it can again.

#include "logdatabase.h"
#include "ownwrites.h"
#include "sharedlog.h"
#include "sharedlogaddress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

class SharedLogWorker;

// The machine's name as the shared log keeps it: the setting, else the host's name.
QString sharedMachineName(const QString& setting);

// Brings the copy of the shared log at mirrorPath up to date with the server, for a command
// that lists it; false, with the reason in error, when the server cannot be read (what was
// copied before stays, and can be listed).
bool updateSharedMirror(const SharedLogAddress& address, const QString& mirrorPath, QString& error);

// The machines whose rows the copy at mirrorPath holds; none where there is no copy.
QStringList copiedMachines(const QString& mirrorPath);

class SharedLogSync : public QObject {
    Q_OBJECT
public:
    // localPath: this machine's log; mirrorPath: where the copy of the shared log is kept;
    // localWrites: where its writes to the machine's log are noted for the log's own
    // connection (LogDatabase::otherWrites()), where there is one.
    SharedLogSync(const QString& localPath, const QString& mirrorPath,
                  const SharedLogAddress& address, const QString& machine,
                  std::shared_ptr<OwnWrites> localWrites = {}, QObject* parent = nullptr);
    // Ends the thread, waiting a bounded time for a call to the server in progress; a thread
    // still waiting then is left to the process's end (nothing is lost: the rows are in the
    // machine's log).
    ~SharedLogSync() override;

    // A row of the machine's log was written.
    void rowWritten(qint64 id);
    // Erases these rows (the copy's ids, which are the server's) from the shared log; erased()
    // says how it went.
    void erase(const QList<qint64>& ids);

    // "shared log unreachable: N rows waiting" while rows wait for a server that cannot be
    // reached; once they are sent, "shared log: its server is not checked" where the address
    // asks for less than a checked server, else empty.
    QString statusText() const;
    // Why statusText() says what it says.
    QString problem() const { return m_problem.isEmpty() ? m_warning : m_problem; }
    qint64 waiting() const { return m_waiting; }

signals:
    void changed();
    // Rows of the shared log were copied: a listing of it is out of date.
    void mirrorUpdated();
    // An erase asked for is done (problem empty), or was not (nothing was erased).
    void erased(qint64 rows, const QString& problem);

private:
    void take(qint64 waiting, const QString& problem);
    // A call to the server that has not come back in time: said as the server being away
    // (its thread goes on waiting; the window does not).
    void watch();

    std::unique_ptr<QThread> m_thread;
    QTimer m_watch;
    SharedLogWorker* m_worker = nullptr; // lives in m_thread, deleted there
    qint64 m_waiting = 0;
    QString m_problem;
    QString m_warning; // the address's
};

// The worker on the sync thread; only SharedLogSync uses it.
class SharedLogWorker : public QObject {
    Q_OBJECT
public:
    SharedLogWorker(const QString& localPath, const QString& mirrorPath,
                    const SharedLogAddress& address, const QString& machine,
                    std::shared_ptr<OwnWrites> localWrites = {});
    ~SharedLogWorker() override;

    void begin();
    void rowWritten(qint64 id);
    void sync();
    void erase(const QList<qint64>& ids);
    // The program ends: what the last writes left is sent if the server is there.
    void finish();

    // How long the pass in progress (a send, a copy, an erase) has been waiting for the
    // server, in ms; 0 between passes. Read from any thread.
    qint64 busyForMs() const;
    // When the next try after a failed pass is due, in ms from its failure; 0 when none waits.
    int nextTryInMs() const { return m_retry && m_retry->isActive() ? m_retry->interval() : 0; }
    static constexpr int silentAfterMs = 15000;

    // Rows copied from the server at a time, and how often other machines' rows are looked
    // for when this one writes none.
    static constexpr int pullRows = 5000;
    static constexpr int pullEveryMs = 15000;
    // Rows sent in one server transaction; the next batch goes after the thread's other
    // events (a write, the end).
    static constexpr int batchRows = 500;
    // After a failed pass, the next try waits retryMs, then twice as long each time it fails
    // again, up to retryMaxMs: a server that stays away costs a connection attempt a minute.
    static constexpr int retryMs = 5000;
    static constexpr int retryMaxMs = 60000;
    // How often the prices and plans are compared with the copy's when no row changed (their
    // changes take no revision of the server's).
    static constexpr qint64 sharedTablesEveryMs = 60000;
    // How often what the server holds of this machine's rows is compared with what was sent.
    static constexpr qint64 repairEveryMs = 10 * 60 * 1000;

signals:
    void state(qint64 waiting, const QString& problem);
    void pulled();
    void erased(qint64 rows, const QString& problem);

private:
    void closeServer();
    // The server's connection, opened (and its tables checked) when it is not; false, with
    // why in problem, when it cannot be.
    bool openServer(QString& problem);

    QString m_localPath, m_mirrorPath;
    SharedLogAddress m_address;
    QString m_machine;
    std::shared_ptr<OwnWrites> m_localWrites;
    QString m_localName, m_serverName; // their connections' names
    bool m_serverOpen = false;
    std::unique_ptr<SharedLogSender> m_sender;
    std::unique_ptr<LogDatabase> m_mirror; // the copy of the shared log, where it can be kept
    QTimer* m_pull = nullptr;
    std::atomic<qint64> m_busySince{0}; // ms since the epoch
    class Busy;
    QTimer* m_retry = nullptr;
    QTimer* m_soon = nullptr;
    QElapsedTimer m_repaired;     // since the last comparison; invalid before the first
    QElapsedTimer m_tablesCopied; // since the prices and plans were last compared
    int m_retryDelayMs = retryMs; // the next retry's
};
