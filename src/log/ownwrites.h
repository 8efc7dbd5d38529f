#pragma once
// The log file as the program's other connections to it last left it: the shared log's sync
// notes on its own thread what it sent, and the file's new size and times must not pass for
// another program's copy put in its place, which the log's own connection opens afresh.

#include <QByteArray>
#include <QMutex>
#include <QString>

class OwnWrites {
public:
    // After a write of such a connection to the file at path (committed or not).
    void noteWritten(const QString& path);
    // What the file was then (fileIdentity); empty before any write.
    QByteArray last() const;

private:
    mutable QMutex m_mutex;
    QByteArray m_identity;
};
