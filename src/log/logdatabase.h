#pragma once
// The usage log database: table log, one row per connection, table harga, the cost per hour
// of each phone-book entry, and beside the rows, by their id, table traffic, the bytes of the
// connections whose traffic was counted, and table rowstart, when each connection began (from
// this version on). A missing file is created with its tables; a file that is
// not such a database is refused and left as it is.

#include <QSqlDatabase>
#include <QString>

#include <memory>

class OwnWrites;

class LogDatabase {
public:
    static constexpr const char* defaultPath = "config/log.db";

    enum Mode {
        Write,   // create the file and its tables when missing
        ReadOnly // the file must exist; nothing is written to it
    };

    // Null, with a message for the user in error, when the file cannot serve as the log.
    // Another program holding the file locked is waited for up to lockWaitMs.
    static std::unique_ptr<LogDatabase> open(const QString& path, QString& error, Mode mode = Write,
                                             int lockWaitMs = 10000);

    ~LogDatabase();
    LogDatabase(const LogDatabase&) = delete;
    LogDatabase& operator=(const LogDatabase&) = delete;

    QSqlDatabase connection() const { return QSqlDatabase::database(m_name, false); }
    QString path() const { return m_path; }

    // Makes sure the connection is on the file now at path, as it is now: when that file was
    // deleted, replaced or written by someone else since this connection last wrote it, the
    // connection opens it afresh (a missing file is created anew). False, with the reason in
    // error, when it cannot be used.
    bool ensureCurrent(QString& error, bool* reopened = nullptr);
    // After a write through this connection: the file as it is now is the one it knows.
    void noteOwnWrite();
    // Where the program's other connections to the file (on other threads) note their writes:
    // the file as one of them left it is still the one this connection knows.
    std::shared_ptr<OwnWrites> otherWrites() const { return m_otherWrites; }

    // Whether the log's file itself holds table (a log opened ReadOnly from an older version
    // has empty stand-ins, for its connection only, for the tables it lacks).
    static bool fileHasTable(const QSqlDatabase& db, const QString& table);

    // How long a statement waits for another program's lock before it fails.
    static constexpr int busyTimeoutMs = 100;
    // Another wait for this connection (the program's last writes wait longer).
    void setBusyTimeout(int ms);

    // The file beside the log naming the log file as it was when the program last closed it
    // after checking and writing it: while the log is still exactly that file, the next
    // opening does not read the whole file again for damage.
    static QString checkedStampPath(const QString& logPath);

private:
    LogDatabase(QString name, QString path, Mode mode);
    QString attach();
    void keepCheckedStamp(const QByteArray& identity) const;
    // Whether the file is still exactly the one the program closed after checking it.
    bool checkedAsItIs() const;

    QString m_name;
    QString m_path;
    Mode m_mode;
    QByteArray m_identity; // of the file the connection is on
    std::shared_ptr<OwnWrites> m_otherWrites;
    // Whether the file is still the one the connection knows: as it last left it, or as
    // another of the program's connections did since.
    bool stillKnown();
    int m_busyTimeoutMs = busyTimeoutMs;
};
