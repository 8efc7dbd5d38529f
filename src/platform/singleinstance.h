#pragma once
// Keeps one copy of the program per data folder. The first copy holds a lock file in the
// folder's config/ and listens on a local socket named after the folder alone; a later copy
// finds the lock taken, asks the first one to show its main window, and exits without touching
// the log. Neither depends on the user's environment (USER, TMPDIR), so two copies started
// differently in one folder still find each other.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);

    enum Result {
        Acquired,   // no other copy runs; this one answers later ones
        Running,    // another copy runs in this folder
        Unavailable // the folder cannot hold the lock (read-only, say): errorString() says why
    };
    Result tryAcquire();
    QString errorString() const { return m_error; }
    // Asks the running copy to show itself; false when it could not be reached.
    bool notifyRunning() const;

    // The local socket's name for a data folder.
    static QString serverName(const QString& dataFolder);

signals:
    void activationRequested();

private:
    QString m_folder;
    QString m_serverName;
    QLockFile m_lock;
    QLocalServer m_server;
    QString m_error;
};
