#pragma once
// Writes each connection's row of the usage log: inserted when the connection is first seen,
// its duration rewritten while it lasts and once more at its end. Its traffic, where the
// service counts it, goes to the row of the same id in table traffic, in the same
// transaction. A write that fails (disk full, folder read-only, the log locked, deleted or
// replaced) is not lost: the row is kept and written at the next chance, with the
// connection's full time. Nothing unwritten is held only in memory: the rows waiting for the
// log are kept in a file beside it (the log's name with ".pending"), replaced whole at each
// change, and taken up by the next start, which writes each of them exactly once.

#include "charges.h"
#include "clock.h"
#include "cost.h"
#include "logview.h"
#include "pendingstore.h"
#include "sharedstate.h"
#include "sqlrun.h"

#include <QList>

#include <QLocale>
#include <QObject>
#include <QSqlQuery>
#include <QVariantList>
#include <cstdint>
#include <limits>
#include <map>

class LogDatabase;

class ConnectionRecords : public QObject {
    Q_OBJECT
public:
    enum Mode { Insert = 0, Rewrite = 1 };

    ConnectionRecords(LogDatabase& log, SharedState& state, const Clock& clock,
                      QLocale locale = QLocale::system(), QObject* parent = nullptr);

    // Mode 0 starts the row of a new connection; mode 1 brings the row of the connection
    // being recorded up to date with the current duration and seconds: the connection the
    // shared state describes.
    void writelog(int mode);

    // What one connection's row holds at a write.
    struct Figures {
        QString entry;             // the phone-book entry (taken at the insert)
        qint64 seconds = 0;        // the row's duration text is always that of these seconds
        qint64 down = -1, up = -1; // its traffic, -1 when not counted
    };
    // The same for each of several connections at once, told apart by key (their handle):
    // each has its own row.
    void write(std::int32_t key, int mode, const Figures& figures);
    // The connection's traffic at a poll, between writes: with a tariff in force, the bytes
    // carried since the last poll belong to the band of this moment.
    void sample(std::int32_t key, const Figures& figures);
    // What the connection of key has cost so far with figures, at its entry's prices as its
    // row's last write found them (pricing/cost.h, the tariff's charge from its start and
    // bytes by band); nothing where the entry has no price, or before its row's first write.
    std::optional<Money> runningCost(std::int32_t key, const Figures& figures) const;
    // The connection of key has ended (after its last write): a row the log has not taken
    // yet waits with the others.
    void close(std::int32_t key);
    // The key writelog uses.
    static constexpr std::int32_t sharedStateKey = std::numeric_limits<std::int32_t>::min();

    // Writes what earlier writes could not; true when no row is left unwritten.
    bool retryPending();
    // A row the log has not taken.
    bool hasPending() const;
    // A row the log took without all of its companions (start, traffic, charge, bands): they
    // wait in the pending file too, and are tried again at the row's next write, once a minute
    // after its connection ended, and at the next start.
    bool owesCompanions() const;
    static constexpr qint64 companionRetryMs = 60 * 1000;

    // The last chance before the program ends: what is unwritten waits up to waitMs for
    // another program's hold on the log; what still cannot be written stays in the pending
    // file for the next start. True when everything reached the log.
    bool finish(int waitMs);

    QString logPath() const;
    // Where the rows that wait are kept now: beside the log, or in the user's state folder
    // where that cannot be written; empty when they could be kept nowhere.
    const QString& keptIn() const { return m_keptIn; }

    // Why the log cannot be written now, or not in full (a row's companion refused); empty
    // while it can.
    QString problem() const { return m_problem.isEmpty() ? m_companionProblem : m_problem; }
    // The log's ids of the rows of connections still being written (online, or ended with
    // their last write waiting): erasing one would only bring it back as a new row.
    QList<qint64> rowsBeingWritten() const;

    // The locale's long time format without its time-zone name.
    static QString timeOfDayFormat(const QLocale& locale);

signals:
    // After each write that reached the log.
    void written(const LogWrite& write);
    // The log could not be written (problem says why), or can be again (problem is empty).
    void problemChanged(const QString& problem);

private:
    // One connection's row: what its insert writes, and the row id once it is in the log.
    struct Row {
        QString waktu, usera, entry, duration, tanggal, bulan, tahun;
        QString started; // ISO 8601 with the offset from UTC
        qint64 speed = 0;
        qint64 waktua = 0;
        qint64 down = -1, up = -1; // its traffic, -1 when not counted
        qint64 id = -1;
        qint64 inLog = 0;                  // the seconds the log holds for it
        qint64 inLogDown = 0, inLogUp = 0; // and the bytes each way
        bool inLogCounted = true;          // and whether they were counted
        std::optional<qint64> charge;      // its tariff's charge, as last written
        qint64 inLogCharge = 0;
        std::optional<Tariff> tariff;    // the entry's, as last written
        std::optional<Money> perHour;    // and its cost per hour
        EntryPrices prices;              // the entry's prices, as last written
        bool priced = false;             // read at least once
        QString basis;                   // what the charge is computed from
        QDateTime startTime;             // when the connection began, local time
        QMap<QString, qint64> bandBytes; // the bytes seen at the polls, by band
        qint64 sampledBytes = -1;        // the bytes at the last poll, -1 before the first
        bool unwritten = true;
        bool owed = false;       // the log took the row but refused one of its companions
        bool startInLog = false; // its start (table rowstart) is written
        bool restored = false;   // taken from the pending file: its insert may have happened
    };

    bool save(Row& row);
    bool writeRow(Row& row, bool* inserted);
    QString writeCompanions(Row& row);
    bool insertRow(Row& row);
    // The row read back inside the write's transaction holds what was written: false (and
    // said why) when a trigger or another program changed or removed it.
    bool keptAsWritten(const Row& row);
    // The log's row of a restored row, if it reached the log; false when it cannot be asked.
    bool findRestoredRow(Row& row, bool* found);
    QSqlQuery* run(const QString& statement, const QVariantList& values);
    // The pending file (pendingstore.h): written whole while rows wait, removed when none do.
    void keepPending();
    void loadPending();
    bool writeStart(Row& row);
    bool writeTraffic(Row& row);
    bool readTariff(Row& row);
    bool writeCharge(Row& row);
    bool writeBands(Row& row);
    void settleBandBytes(Row& row);
    QDateTime lastSecond() const;
    void announce(Row& row, bool inserted, bool reopened);
    void setProblem(const QString& problem);
    void setCompanionProblem(const Row& row, const QString& refused);

    LogDatabase& m_log;
    SharedState& m_state;
    const Clock& m_clock;
    QLocale m_locale;
    std::map<std::int32_t, Row> m_open; // the rows of the connections being recorded
    QList<Row> m_waiting;               // ended connections the log has not taken in full
    QString m_problem;                  // why the rows cannot be written
    QString m_companionProblem;         // why a row's companion cannot be
    QString m_failure;                  // the last statement's failure, in the engine's words
    qint64 m_companionsDueAt = 0;       // when an ended row's companions are tried again
    PendingStore m_pending;
    QString m_keptIn;            // the file the rows that wait are kept in; empty: none, or lost
    StatementCache m_statements; // the writes' statements, prepared once
    bool m_pendingKept = false;  // the pending file exists
    bool m_ending = false;       // finish() was called
};
