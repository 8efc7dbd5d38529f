/*
 * Turns the shared log's address between its URL text and its parts, and opens a PostgreSQL
 * connection from those parts. parseSharedLogAddress checks a URL strictly and fills a
 * SharedLogAddress, and text() writes one back out, never with a password. shownSharedLogAddress
 * masks any text for messages, which is why parse's refusals show the text through it.
 * openSharedLog adds a QPSQL connection under the given name and bounds its connect, statement and
 * lock times; the connection is removed again when it cannot be opened or bounded.
 */
#include "sharedlogaddress.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The only sslmode values parse accepts, matched case by case; any other value is refused, not
// handed to libpq.
const QStringList sslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                              QStringLiteral("prefer"),    QStringLiteral("require"),
                              QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// Used when no sslmode is written, and besides a socket folder the only case in which tlsWarning
// is empty.
const QString verifyFull = QStringLiteral("verify-full");

} // namespace

QString shownSharedLogAddress(const QString& text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) // nothing of it is shown but where it begins
        return text.section(QLatin1Char(':'), 0, 0).left(16) + QStringLiteral(":...");
    if (!url.password().isEmpty())
        url.setPassword(QStringLiteral("..."));
    QUrlQuery query(url);
    QUrlQuery shown;
    // Names are kept but only sslmode and host keep their values: "?sslmode=require&x=y" is shown
    // as "?sslmode=require&x=...".
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        shown.addQueryItem(name, name == QLatin1String("sslmode") || name == QLatin1String("host")
                                     ? value
                                     : QStringLiteral("..."));
    url.setQuery(shown);
    url.setFragment({});
    return url.toString();
}

QString SharedLogAddress::effectiveSslMode() const
{
    return sslMode.isEmpty() ? verifyFull : sslMode;
}

QString SharedLogAddress::tlsWarning() const
{
    // A host beginning with / is the socket's folder, so the server is not reached over the
    // network and nothing is warned of.
    if (host.startsWith(QLatin1Char('/')) || effectiveSslMode() == verifyFull)
        return {};
    // sslMode is not empty here, since an empty one means verify-full, which returned above.
    return QStringLiteral("the shared log's server is not checked (sslmode=%1): another machine "
                          "could pose as it and read or change what is sent; sslmode=verify-full "
                          "checks it")
        .arg(sslMode);
}

QString SharedLogAddress::text() const
{
    const bool socket = host.startsWith(QLatin1Char('/'));
    QUrlQuery query;
    if (socket)
        query.addQueryItem(QStringLiteral("host"), host);
    if (!sslMode.isEmpty())
        query.addQueryItem(QStringLiteral("sslmode"), sslMode);
    QString text = QStringLiteral("postgresql://");
    // Percent-encoded so that an @, : or / in the name cannot change where the URL's parts split.
    if (!user.isEmpty())
        text += QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char('@');
    if (!socket)
        text += host;
    // 5432 is left out because parse takes it as the default when no port is given.
    if (port != 5432)
        text += QLatin1Char(':') + QString::number(port);
    text += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(database));
    if (!query.isEmpty())
        text += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    return text;
}

std::optional<SharedLogAddress> parseSharedLogAddress(const QString& text, QString& error)
{
    // Every refusal goes through here, so error shows the masked text and the caller gets an empty
    // optional.
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("the shared log \"%1\" cannot be used: %2")
                    .arg(shownSharedLogAddress(text), why);
        return std::nullopt;
    };
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        return refuse(QStringLiteral("it must read postgresql://[user@]host[:port]/database"));
    if (!url.password().isEmpty())
        return refuse(QStringLiteral("a password is not kept in the address; put it in "
                                     "~/.pgpass (or $PGPASSFILE) instead"));
    if (!url.fragment().isEmpty())
        return refuse(QStringLiteral("it has a fragment (#...)"));
    SharedLogAddress address;
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(5432);
    // The path without its leading slash; "/a/b" leaves "a/b", which is refused below.
    address.database = url.path().mid(1);
    QStringList seen;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // One of each: which of two would win is libpq's business, and not the reader's
        if (seen.contains(name))
            return refuse(QStringLiteral("it gives %1 twice").arg(name));
        seen << name;
        // A server already named before the path leaves no room for a socket folder.
        if (name == QLatin1String("host") && !address.host.isEmpty())
            return refuse(QStringLiteral("it names the server twice (before the database and "
                                         "in host=)"));
        if (name == QLatin1String("sslmode") && sslModes.contains(value))
            address.sslMode = value;
        else if (name == QLatin1String("sslmode"))
            return refuse(QStringLiteral("sslmode must be one of %1")
                              .arg(sslModes.join(QStringLiteral(", "))));
        else if (name == QLatin1String("host") && value.startsWith(QLatin1Char('/')))
            address.host = value;
        else if (name == QLatin1String("host"))
            return refuse(QStringLiteral("host= names the folder of the server's socket, "
                                         "which begins with /"));
        else
            return refuse(
                QStringLiteral("\"%1\" is not an option it takes (sslmode, host)").arg(name));
    }
    // Neither the part before the path nor host= named one.
    if (address.host.isEmpty())
        return refuse(QStringLiteral("it names no server"));
    if (address.database.isEmpty() || address.database.contains(QLatin1Char('/')))
        return refuse(QStringLiteral("it must name one database after the server"));
    return address;
}

std::optional<QSqlDatabase> openSharedLog(const SharedLogAddress& address,
                                          const QString& connectionName, QString& error)
{
    std::optional<QSqlDatabase> opened;
    {
        // Kept in its own scope so that no handle to the connection is left when removeDatabase
        // runs on failure.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        if (!db.isValid()) {
            error = QStringLiteral("this build cannot reach a PostgreSQL server (Qt's "
                                   "PostgreSQL driver is not installed)");
        } else {
            db.setHostName(address.host);
            db.setPort(address.port);
            db.setDatabaseName(address.database);
            if (!address.user.isEmpty())
                db.setUserName(address.user);
            // Keepalives begin after 10 idle seconds and give up after 3 unanswered probes 5
            // seconds apart: about 25 seconds.
            QStringList options{
                QStringLiteral("connect_timeout=%1").arg(sharedLogConnectSeconds),
                // a server gone silent is found within about half a minute
                QStringLiteral("keepalives_idle=10"), QStringLiteral("keepalives_interval=5"),
                QStringLiteral("keepalives_count=3"), QStringLiteral("application_name=dialtally")};
            // Always given, so an unwritten sslmode becomes verify-full rather than libpq's own
            // default.
            options << QStringLiteral("sslmode=") + address.effectiveSslMode();
            db.setConnectOptions(options.join(QLatin1Char(';')));
            if (!db.open()) {
                error = QStringLiteral("the shared log %1 cannot be reached: %2")
                            .arg(address.text(), db.lastError().text().simplified());
            } else {
                QSqlQuery q(db);
                // A lock another session holds (a machine's transaction left open) is waited
                // for a while, then said, never waited on for ever.
                if (q.exec(
                        QStringLiteral("SET statement_timeout = %1").arg(sharedLogStatementMs)) &&
                    q.exec(QStringLiteral("SET lock_timeout = %1").arg(sharedLogStatementMs / 2)))
                    opened = db;
                else
                    error = QStringLiteral("the shared log %1 cannot be used: %2")
                                .arg(address.text(), q.lastError().text().simplified());
            }
        }
    }
    if (!opened)
        QSqlDatabase::removeDatabase(connectionName);
    return opened;
}
