#pragma once
// Where the shared log lives: a PostgreSQL database named by a URL,
// postgresql://[user@]host[:port]/dbname[?sslmode=...&host=/socket/folder]. No password is
// taken: libpq finds it in ~/.pgpass, $PGPASSFILE or $PGPASSWORD, as for any of its programs.

#include <QSqlDatabase>
#include <QString>

#include <optional>

struct SharedLogAddress {
    QString host; // a name, an address, or a folder holding the server's socket
    int port = 5432;
    QString database;
    QString user; // empty: libpq's default (the login name, or $PGUSER)
    QString sslMode;

    // The URL again, as it is shown in messages (it holds no secret).
    QString text() const;
};

// The address of url; nothing, with the reason in error, for anything else.
std::optional<SharedLogAddress> parseSharedLogAddress(const QString& url, QString* error);

// How long a call to the server may take before it is given up: connecting (libpq's own
// bound, whole seconds) and each statement (the server's).
constexpr int sharedLogConnectSeconds = 5;
constexpr int sharedLogStatementMs = 10000;

// A connection to the shared log under connectionName, opened, bounded as above; nothing,
// with the reason in error, when it cannot be opened (the connection is then removed).
std::optional<QSqlDatabase> openSharedLog(const SharedLogAddress& address,
                                          const QString& connectionName, QString* error);
