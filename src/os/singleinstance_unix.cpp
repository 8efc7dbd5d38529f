#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int notifyTimeoutMs = 3000;
// Room for a socket's path on every Unix (sockaddr_un holds 104 to 108 bytes).
constexpr int maxSocketPath = 100;

// The user who owns path, as "name (uid N)"; empty when it cannot be told or it is this user.
QString otherOwner(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid == ::geteuid())
        return {};
    const passwd* user = ::getpwuid(info.st_uid);
    return QStringLiteral("%1 (uid %2)")
        .arg(user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("?"))
        .arg(info.st_uid);
}

QString canonicalFolder(const QString& dataFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir(dataFolder).absolutePath() : canonical;
}
// The local socket's name for a data folder.
QString serverName(const QString& dataFolder)
{
    const QString folder = canonicalFolder(dataFolder);
    // Beside the lock where the path is short enough; else in /tmp itself, not $TMPDIR.
    const QString inFolder = QDir(folder).filePath(QStringLiteral("config/.dialtally.socket"));
    if (!inFolder.isEmpty() && QFile::encodeName(inFolder).size() <= maxSocketPath)
        return inFolder;
    const QByteArray id =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("/tmp/dialtally-") + QString::fromLatin1(id);
}

} // namespace

struct SingleInstance::Private {
    explicit Private(const QString& dataFolder)
        : folder(canonicalFolder(dataFolder))
        , serverName(::serverName(dataFolder))
        , lock(QDir(folder).filePath(QStringLiteral("config/dialtally.lock")))
    {}
    ~Private()
    {
        if (folderLock >= 0)
            ::close(folderLock);
    }
    QString folder;
    QString serverName;
    QLockFile lock;
    QLocalServer server;
    QString error;
    // The config folder itself, locked while this copy runs: unlike the lock file, it cannot
    // be deleted from under the running copy while it holds the log.
    int folderLock = -1;
    // Tells when the lock file is deleted, or config/ replaced (nothing is looked at until then).
    QFileSystemWatcher lockWatch;

    void listen();
    void holdReplacedConfig();
};

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(dataFolder))
{
    connect(&d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = d->server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit activationRequested();
        }
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::errorString() const
{
    return d->error;
}

SingleInstance::Result SingleInstance::tryAcquire()
{
    QDir(d->folder).mkpath(QStringLiteral("config"));
    const QByteArray config = QFile::encodeName(QDir(d->folder).filePath(QStringLiteral("config")));
    const QString lockPath = QDir(d->folder).filePath(QStringLiteral("config/dialtally.lock"));
    const QString lockName = QDir::toNativeSeparators(lockPath);
    d->folderLock = ::open(config.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->folderLock >= 0 && ::flock(d->folderLock, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(d->folderLock);
        d->folderLock = -1;
        if (why == EWOULDBLOCK) {
            // Another user's copy cannot be asked to show itself, nor may this one record.
            if (const QString owner = otherOwner(lockPath); !owner.isEmpty()) {
                d->error = QStringLiteral("a copy of the program started by the user %1 runs "
                                          "in this folder and records its connections (%2); "
                                          "use it, or end it and start again")
                               .arg(owner, lockName);
                return Refused;
            }
            return Running;
        }
    }
    d->lock.setStaleLockTime(0);
    // The folder's own lock is free: no copy runs here, whatever a lock file left by a copy
    // that was killed says. One this user may replace is taken over.
    const bool folderHeld = d->folderLock >= 0;
    if (!d->lock.tryLock(0) && folderHeld && d->lock.error() == QLockFile::LockFailedError) {
        const QString owner = otherOwner(lockPath);
        if (::unlink(QFile::encodeName(lockPath).constData()) != 0) {
            d->error = QStringLiteral("%1 was left by a copy of the user %2 that no longer runs, "
                                      "and this user cannot replace it: remove it (as %2) and "
                                      "start again")
                           .arg(lockName, owner.isEmpty() ? QStringLiteral("another user") : owner);
            return Refused;
        }
        qWarning("dialtally: %s, left by a copy%s that no longer runs, is taken over",
                 qUtf8Printable(lockName),
                 owner.isEmpty() ? "" : qUtf8Printable(QStringLiteral(" of the user ") + owner));
    }
    if (!d->lock.isLocked() && !d->lock.tryLock(0)) {
        if (d->lock.error() == QLockFile::LockFailedError)
            return Running;
        d->error = d->lock.error() == QLockFile::PermissionError
                       ? QStringLiteral("the folder %1 cannot be written")
                             .arg(QDir::toNativeSeparators(d->folder + QStringLiteral("/config")))
                       : QStringLiteral("the lock file cannot be made");
        return Unavailable;
    }
    // A lock file deleted while this copy runs is made again, and watched again; also when it
    // goes between its making and the start of the watch.
    const auto remake = [this, lockPath] {
        struct stat info {};
        if (::stat(QFile::encodeName(lockPath).constData(), &info) == 0)
            return;
        d->lock.unlock();
        if (d->lock.tryLock(0)) {
            qWarning("dialtally: the lock file %s was deleted; it is made again",
                     qUtf8Printable(lockPath));
            d->lockWatch.addPath(lockPath);
        }
    };
    connect(&d->lockWatch, &QFileSystemWatcher::fileChanged, this, remake);
    d->lockWatch.addPath(lockPath);
    remake();
    // config/ replaced while this copy runs (by a copy of itself, say): the new one is held
    // at once, before another copy can take it and record the same connections.
    connect(&d->lockWatch, &QFileSystemWatcher::directoryChanged, this,
            [this] { d->holdReplacedConfig(); });
    d->lockWatch.addPath(d->folder);
    d->listen();
    return Acquired;
}

void SingleInstance::Private::listen()
{
    server.close();
    // We hold the lock, so a socket left behind by a copy that crashed is ours to replace.
    QLocalServer::removeServer(serverName);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(serverName))
        qWarning("dialtally: cannot listen for other copies: %s",
                 qUtf8Printable(server.errorString()));
}

void SingleInstance::Private::holdReplacedConfig()
{
    const QString config = QDir(folder).filePath(QStringLiteral("config"));
    const QByteArray path = QFile::encodeName(config);
    struct stat held {};
    struct stat now {};
    if (folderLock < 0 || ::fstat(folderLock, &held) != 0 || ::stat(path.constData(), &now) != 0 ||
        !S_ISDIR(now.st_mode) || (held.st_dev == now.st_dev && held.st_ino == now.st_ino))
        return;
    const int replaced = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (replaced < 0 || ::flock(replaced, LOCK_EX | LOCK_NB) != 0) {
        if (replaced >= 0)
            ::close(replaced);
        qWarning("dialtally: the folder %s was replaced and another program holds it",
                 qUtf8Printable(QDir::toNativeSeparators(config)));
        return;
    }
    ::close(folderLock);
    folderLock = replaced;
    // A lock file copied with the folder names this copy: it is ours to make again.
    lock.unlock();
    QFile::remove(QDir(config).filePath(QStringLiteral("dialtally.lock")));
    if (lock.tryLock(0))
        lockWatch.addPath(QDir(config).filePath(QStringLiteral("dialtally.lock")));
    listen();
    qWarning("dialtally: the folder %s was replaced; this copy holds the new one",
             qUtf8Printable(QDir::toNativeSeparators(config)));
}

bool SingleInstance::notifyRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(d->serverName);
    if (!socket.waitForConnected(notifyTimeoutMs))
        return false;
    socket.write("show\n");
    socket.waitForBytesWritten(notifyTimeoutMs);
    // The running copy may have hung up already.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(notifyTimeoutMs);
    return true;
}
