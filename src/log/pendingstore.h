#pragma once
// Where the rows that wait for the log are kept on disk until it takes them, so that a program
// ended meanwhile writes them at its next start:
// - beside the log (its name with ".pending"), replaced whole at each change; a file of room
//   reserved beside it when the program starts (".reserve") is given up when the disk is full
//   as the program ends, so that the rows still fit (while it runs, they are tried again at
//   every poll);
// - where that folder cannot be written at all (read-only, or a folder in the way), in a second
//   place the program owns: the user's state folder, under a name made from the log's path.
// Each record carries a checksum. On loading, a record that is damaged or holds what no
// connection can (negative or absurd seconds, an unreadable date) is said with what it held and
// left out, and its file is kept aside, never deleted, as is a file that cannot be read.
// Something that is not a plain file at either place (a symbolic link, a FIFO, a device) is
// said and never opened, written through nor removed (besidefile.h).

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class PendingStore {
public:
    // logPath: the log's file; stateFolder: the second place's folder (empty: none).
    PendingStore(const QString& logPath, const QString& stateFolder);

    // The user's state folder: $XDG_STATE_HOME/dialtally, else ~/.local/state/dialtally.
    static QString defaultStateFolder();
    // The room reserved beside the log.
    static constexpr qint64 reservedBytes = 32 * 1024; // about a hundred rows

    // Makes sure the room is reserved (when it can be; said nowhere when not).
    void reserve() const;
    // Keeps records, replacing what was kept; false, with the reason in error, when no place
    // takes them. where: the file that holds them now. ending: the program is ending, the last
    // chance to keep them: the reserved room may be given up for them.
    bool keep(const QList<QJsonObject>& records, bool ending, QString* where, QString& error);
    // Nothing waits any more: both places are emptied; false when one cannot be.
    bool clear();
    // The records kept in either place, each checked; each problem is said in problems.
    QList<QJsonObject> load(QStringList* problems);

    // A record as kept: its fields and the checksum of them.
    static QJsonObject sealed(QJsonObject record);
    // Why a kept record cannot be a connection's row (empty: it can).
    static QString implausible(const QJsonObject& record);

    const QString& primaryPath() const { return m_primary; }
    const QString& fallbackPath() const { return m_fallback; }

private:
    void readFile(const QString& path, QList<QJsonObject>* records, QStringList* problems);
    // A file that cannot be read or holds what is not rows is renamed aside, never deleted;
    // where it cannot be, it is left as it is, and nothing writes or removes it.
    void keepAside(const QString& path, QStringList* problems);

    QString m_primary, m_reserve, m_fallback;
    QSet<QString> m_keptAsTheyAre; // of those two, the ones never written nor removed
};
