#pragma once
// Keeps one copy of the program per data folder. The first copy holds the guard; a later copy
// finds it taken, asks the first one to show its main window, and exits without touching the
// log. Linux: a lock file in the folder's config/ and a local socket named after the folder
// alone, so neither depends on the user's environment (USER, TMPDIR). Windows: the named
// mutex "dialtally", and a registered window message to bring the running copy forward.

#include <QObject>
#include <QString>

#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum Result {
        Acquired,    // no other copy runs; this one answers later ones
        Running,     // another copy of this user's runs in this folder
        Unavailable, // the guard cannot be made (a read-only folder, say): errorString() says why
        Refused      // another user's copy runs here, or left a lock this user cannot take over:
                     // errorString() says whose, and what to do
    };
    Result tryAcquire();
    QString errorString() const;
    // Asks the running copy to show itself; false when it could not be reached.
    bool notifyRunning() const;

signals:
    void activationRequested();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
