#pragma once
// The shared log: the rows of many machines in one database, each row also kept in its
// machine's own log first. A row is known on the server by its machine, the local log it
// came from (a key made once per log file) and its id there, so a row sent twice is one row
// and a log started afresh never overwrites the rows of the one before it.

#include "sqlrun.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Why name cannot be a machine's name in the shared log (it is at most 64 printable
// characters, not all blank); empty when it can.
QString machineNameProblem(const QString& name);
// What a PostgreSQL server keeps of a password (SCRAM-SHA-256, with salt): sent in its place,
// so that the password itself never crosses to the server nor lands in its statement log.
QString scramVerifier(const QString& password, const QByteArray& salt);

// The server's tables: made when there are none of them, checked when they are there. A
// database holding another program's tables of the same names, or tables of another format
// of this one, is refused and left as it is. create false: only checked.
bool prepareSharedLog(const QSqlDatabase& server, bool create, QString& error);
// On PostgreSQL, the guards' functions made again as this version writes them (the checks of
// what a machine may send) and every machine's role given this version's privileges and time
// limits: --init-log, by the tables' owner, brings a log made by an older version up to date.
bool refreshSharedLogGuards(const QSqlDatabase& server, QString& error);

// A machine's role in the shared log (PostgreSQL), made by the owner of its tables.
struct SharedMachineRole {
    QString role;     // the role's name: "dialtally_" and the machine's name
    QString password; // made afresh each time
};
// Makes (or makes again, with a new password) the role the machine records as: it may add
// rows of this machine and let them grow, and read its own rows, or everyone's with readsAll.
// Nothing, with the reason in error, when it cannot be made.
std::optional<SharedMachineRole>
addSharedMachine(const QSqlDatabase& server, const QString& machine, bool readsAll, QString& error);

// Erases the rows with these ids (the server's) from the shared log, in one transaction;
// false, with the reason in error, when nothing was erased.
bool eraseSharedRows(const QSqlDatabase& server, const QList<qint64>& ids, QString& error);

// Sends the rows of a machine's own log that the server does not hold as they are now: new
// rows, and rows written again since they were sent (a connection still online). What was
// sent is kept beside the rows, in the same file.
class SharedLogSender {
public:
    // wrote, where given, is told of each write to the log's file (after it ends).
    SharedLogSender(const QSqlDatabase& local, const QString& machine,
                    std::function<void()> wrote = {});

    // Rows to send; nothing, with the reason in error, when the log cannot be read.
    std::optional<qint64> waiting(QString& error);
    // Sends up to batch rows, oldest first, in one transaction of the server's; the number
    // sent, or nothing with the reason in error (nothing of the batch is then taken as sent).
    std::optional<int> sendSome(const QSqlDatabase& server, int batch, QString& error);
    // A row was written: it and the rows after it are looked at again.
    void rowWritten(qint64 id);
    // Compares what the server holds of this log's rows with what was sent, a batch of ids
    // at a time (a digest each, then the rows of a batch that differs), and takes as unsent
    // the rows the server lacks or holds with fewer seconds or bytes than were sent (changed
    // on the server), but not those its owner erased. The number of rows to send again, or
    // nothing with the reason in error. Only a PostgreSQL server keeps the erasures this
    // needs; elsewhere nothing is compared.
    std::optional<qint64> repair(const QSqlDatabase& server, QString& error);

private:
    bool ensureKey(QString& error);
    // Learns, once, whether the server keeps rows' bands (a log made before them does not, until
    // its owner brings it up to date; the program then learns it at its next start).
    bool knowServer(const QSqlDatabase& server, QString& error);
    // The parts of sendSome: the rows to send, at most batch; their writing on the server in
    // one transaction; and noting here what the server now holds.
    std::optional<std::vector<QVariantList>> readPending(int batch, QString& error) const;
    bool writePending(const QSqlDatabase& server, const std::vector<QVariantList>& pending,
                      QString& error) const;
    bool notePending(const std::vector<QVariantList>& pending, QString& error) const;
    // Ends a transaction of this log's that notes what the server holds: committed where
    // every statement ran (ok), else rolled back with why in error; the file is then said
    // written either way.
    bool endNoting(QSqlDatabase& local, bool ok, const QSqlQuery& q, QString& error) const;

    QSqlDatabase m_local;
    // The statements run at each pass, prepared once (preparing is most of what they cost
    // when nothing waits).
    mutable StatementCache m_statements{m_local};
    QString m_machine;
    std::function<void()> m_wrote;
    void wrote() const
    {
        if (m_wrote)
            m_wrote();
    }
    bool m_serverKnown = false, m_serverKeepsBands = false;
    QString m_key;          // this log file's key
    qint64 m_sentBelow = 0; // every row under this id is on the server as it is here
};
