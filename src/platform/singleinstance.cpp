/*
 * Keeps one running copy per data folder. tryAcquire takes a lock file under config/ without
 * waiting and, once it holds it, listens on a local socket. A later copy that gets Running calls
 * notifyRunning, which connects, writes a line and waits for the first copy to hang up. The first
 * copy closes each such connection at once and emits activationRequested. The lock and the socket
 * are both named from the canonical folder, so two spellings of one folder meet at one lock and
 * one socket.
 */
#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {
// Bounds each of notifyRunning's three waits, so an unresponsive copy delays a later one by about
// nine seconds at most.
constexpr int notifyTimeoutMs = 3000;
// Room for a socket's path on every Unix (sockaddr_un holds 104 to 108 bytes).
constexpr int maxSocketPath = 100;

// canonicalFilePath is empty for a folder that does not exist yet; the absolute path stands in for
// it then.
QString canonicalFolder(const QString& dataFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir(dataFolder).absolutePath() : canonical;
}
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , m_folder(canonicalFolder(dataFolder))
    , m_serverName(serverName(dataFolder))
    , m_lock(QDir(m_folder).filePath(QStringLiteral("config/dialtally.lock")))
{
    // Nothing written by the other copy is read, so any connection counts as a request to show.
    // Each socket deletes itself once it has disconnected.
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit activationRequested();
        }
    });
}

// On Windows inFolder stays empty, so the name is always hashed. Elsewhere the socket sits in
// config/ when its encoded path is at most 100 bytes; otherwise it is /tmp/dialtally- followed by
// the first 16 hex digits of the SHA-1 of the canonical folder, which is the same for every copy
// in that folder.
QString SingleInstance::serverName(const QString& dataFolder)
{
    const QString folder = canonicalFolder(dataFolder);
#ifdef Q_OS_WIN
    const QString inFolder;
#else
    // Beside the lock where the path is short enough; else in /tmp itself, not $TMPDIR.
    const QString inFolder = QDir(folder).filePath(QStringLiteral("config/.dialtally.socket"));
#endif
    if (!inFolder.isEmpty() && QFile::encodeName(inFolder).size() <= maxSocketPath)
        return inFolder;
    const QByteArray id =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
#ifdef Q_OS_WIN
    return QStringLiteral("dialtally-") + QString::fromLatin1(id);
#else
    return QStringLiteral("/tmp/dialtally-") + QString::fromLatin1(id);
#endif
}

SingleInstance::Result SingleInstance::tryAcquire()
{
    QDir(m_folder).mkpath(QStringLiteral("config"));
    // An age limit of 0 keeps a long-running copy's lock from being taken over just because it is
    // old.
    m_lock.setStaleLockTime(0);
    // The lock is tried without waiting. LockFailedError means another holder, so the result is
    // Running. A permission error names the config folder, and any other error gets a general
    // reason.
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError)
            return Running;
        m_error = m_lock.error() == QLockFile::PermissionError
                      ? QStringLiteral("the folder %1 cannot be written")
                            .arg(QDir::toNativeSeparators(m_folder + QStringLiteral("/config")))
                      : QStringLiteral("the lock file cannot be made");
        return Unavailable;
    }
    // We hold the lock, so a socket left behind by a copy that crashed is ours to replace.
    QLocalServer::removeServer(m_serverName);
    // UserAccessOption keeps other users from connecting to the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // A failure to listen only warns: this copy still runs, but later copies cannot reach it and
    // their notifyRunning returns false.
    if (!m_server.listen(m_serverName))
        qWarning("dialtally: cannot listen for other copies: %s",
                 qUtf8Printable(m_server.errorString()));
    return Acquired;
}

bool SingleInstance::notifyRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    // Only a failed connection gives false; the write and disconnect waits are not checked.
    if (!socket.waitForConnected(notifyTimeoutMs))
        return false;
    socket.write("show\n");
    socket.waitForBytesWritten(notifyTimeoutMs);
    socket.waitForDisconnected(notifyTimeoutMs);
    return true;
}
