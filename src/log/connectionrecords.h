#pragma once
// Writes each connection's row of the usage log: inserted when the connection is first seen,
// its duration rewritten while it lasts and once more at its end. Its traffic, where the
// service counts it, goes to the row of the same id in table traffic, in the same
// transaction. A write that fails (disk
// full, folder read-only, the log locked, deleted or replaced) is not lost: the row is kept
// here and written at the next chance, with the connection's full time.

#include "clock.h"
#include "logview.h"
#include "sharedstate.h"

#include <QList>
#include <QLocale>
#include <QObject>

class LogDatabase;

class ConnectionRecords : public QObject {
    Q_OBJECT
public:
    enum Mode { Insert = 0, Rewrite = 1 };

    ConnectionRecords(LogDatabase& log, SharedState& state, const Clock& clock,
                      QLocale locale = QLocale::system(), QObject* parent = nullptr);

    // Mode 0 starts the row of a new connection; mode 1 brings the row of the connection
    // being recorded up to date with the current duration and seconds.
    void writelog(int mode);

    // Writes what earlier writes could not; true when nothing is left unwritten.
    bool retryPending();
    bool hasPending() const;

    // Why the log cannot be written now; empty while it can.
    QString problem() const { return m_problem; }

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
        qint64 speed = 0;
        qint64 waktua = 0;
        qint64 down = -1, up = -1; // its traffic, -1 when not counted
        qint64 id = -1;
        qint64 inLog = 0; // the seconds the log holds for it
        bool unwritten = true;
    };

    bool save(Row& row);
    bool write(Row& row, bool* inserted);
    bool insertRow(Row& row);
    bool writeTraffic(const Row& row);
    void announce(Row& row, bool inserted, bool reopened);
    void setProblem(const QString& problem);

    LogDatabase& m_log;
    SharedState& m_state;
    const Clock& m_clock;
    QLocale m_locale;
    Row m_current; // the connection being recorded, or the last one
    bool m_hasCurrent = false;
    QList<Row> m_unwritten; // ended connections whose last write has not reached the log
    QString m_problem;
};
