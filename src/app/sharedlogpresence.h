#pragma once
// What the main window does with the shared log: each row written is sent to it, the log
// panel follows its copy and what was erased from it, and its state is said on the status
// line and, through changed(), in the tray's tip.

#include <QObject>
#include <QString>

#include <functional>

class ConnectionRecords;
class LogPanel;
class SharedLogSync;
class StatusPanel;

class SharedLogPresence : public QObject {
    Q_OBJECT
public:
    // sync: none when the machine's log is kept alone; problem: why the shared log named in
    // the settings is not used, empty when none is named. seen: whether the window is in sight.
    SharedLogPresence(SharedLogSync* sync, const QString& problem, ConnectionRecords& records,
                      LogPanel& log, StatusPanel& status, std::function<bool()> seen,
                      QObject* parent = nullptr);

    // The shared log's line in the tray's tip; empty while every row is sent, or without one.
    QString trayLine() const;

signals:
    // The shared log's state changed: the tray's tip is out of date.
    void changed();

private:
    SharedLogSync* m_sync;
};
