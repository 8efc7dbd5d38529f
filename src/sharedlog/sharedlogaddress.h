#pragma once
// Where the shared log lives: a PostgreSQL database named by a URL,
// postgresql://[user@]host[:port]/dbname[?sslmode=...&host=/socket/folder]. No password is
// taken: libpq finds it in ~/.pgpass, $PGPASSFILE or $PGPASSWORD, as for any of its programs.
// Without sslmode the server's certificate and name are checked (verify-full, with the root
// certificate found as libpq finds it); anything weaker is used only when written out.

#include <QSqlDatabase>
#include <QString>

#include <optional>

struct SharedLogAddress {
    QString host; // a name, an address, or a folder holding the server's socket
    int port = 5432;
    QString database;
    QString user;    // empty: libpq's default (the login name, or $PGUSER)
    QString sslMode; // as written; empty: verify-full

    // The URL again, as it is shown in messages (it holds no secret).
    QString text() const;
    // The sslmode libpq is given.
    QString effectiveSslMode() const;
    // Why the server this address reaches is not known to be the one meant (a weaker sslmode
    // written out over the network); empty when it is (verify-full, or the server's socket).
    QString tlsWarning() const;
};

// text as messages may show it: a password, and any option's value but the two taken, left out.
QString shownSharedLogAddress(const QString& text);

// The address of url; nothing, with the reason in error, for anything else.
std::optional<SharedLogAddress> parseSharedLogAddress(const QString& url, QString& error);

// How long a call to the server may take before it is given up: connecting (libpq's own
// bound, whole seconds) and each statement (the server's).
constexpr int sharedLogConnectSeconds = 5;
constexpr int sharedLogStatementMs = 10000;

// A connection to the shared log under connectionName, opened, bounded as above; nothing,
// with the reason in error, when it cannot be opened (the connection is then removed).
std::optional<QSqlDatabase> openSharedLog(const SharedLogAddress& address,
                                          const QString& connectionName, QString& error);
