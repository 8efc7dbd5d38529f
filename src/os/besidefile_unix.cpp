/*
 * Implements the files kept beside the log with POSIX calls that look at the path itself rather
 * than at what a link points to. besideFileProblem classifies the path with lstat, and write and
 * remove refuse anything it objects to. Reading opens with O_NOFOLLOW and O_NONBLOCK and then
 * checks the opened descriptor, so a name swapped after the check is still refused. Descriptor
 * closes each opened file when the function returns.
 */
#include "besidefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A file descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString besideFileProblem(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? QString() : systemError(errno);
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link (to %1), which is left as it is")
            .arg(QFileInfo(path).symLinkTarget());
    return QStringLiteral("it is not a plain file (a folder, FIFO or device), which is left as "
                          "it is");
}

bool writeBesideFile(const QString& path, const QByteArray& content, QString& error)
{
    if (error = besideFileProblem(path); !error.isEmpty())
        return false;
    // A name of its own beside it, made here and nowhere else (never through a link).
    const QString temporary =
        path + QStringLiteral(".new-%1").arg(QRandomGenerator::system()->generate(), 8, 16,
                                             QLatin1Char('0'));
    const QByteArray name = QFile::encodeName(temporary);
    Descriptor file;
    // O_EXCL with O_NOFOLLOW makes open fail where the temporary name already exists, a link
    // included, instead of writing through it.
    file.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        error = systemError(errno);
        return false;
    }
    const char* data = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd, data, std::size_t(left));
        // A write interrupted by a signal is retried; a short write moves ahead and loops for the
        // rest.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so it is reported as no space; each failure
            // removes the temporary file.
            error = systemError(written < 0 ? errno : ENOSPC);
            ::unlink(name.constData());
            return false;
        }
        data += written;
        left -= written;
    }
    // A file system that cannot sync (EINVAL) has what was written all the same.
    if (::fsync(file.fd) != 0 && errno != EINVAL) {
        error = systemError(errno);
        ::unlink(name.constData());
        return false;
    }
    // The rename replaces whatever name is there, never what a link points to.
    if (::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        error = systemError(errno);
        ::unlink(name.constData());
        return false;
    }
    return true;
}

std::optional<QByteArray> readBesideFile(const QString& path, qint64 maxBytes, QString& error)
{
    error.clear();
    Descriptor file;
    // Not through a link, and not waiting on a FIFO for a writer.
    file.fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno != ENOENT)
            error = errno == ELOOP ? besideFileProblem(path) : systemError(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = besideFileProblem(path);
        // The path may have changed since the open, so even a check that finds nothing wrong still
        // yields a reason.
        if (error.isEmpty())
            error = QStringLiteral("it is not a plain file");
        return std::nullopt;
    }
    QByteArray content;
    char buffer[16384];
    while (content.size() < maxBytes) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = systemError(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        // The last chunk is cut to what maxBytes leaves, e.g. a limit of 20000 takes 16384 bytes
        // and then 3616; an empty file, or a maxBytes of 0, gives an empty array rather than
        // nothing.
        content.append(buffer, qsizetype(std::min<qint64>(got, maxBytes - content.size())));
    }
    return content;
}

bool removeBesideFile(const QString& path, QString& error)
{
    if (error = besideFileProblem(path); !error.isEmpty())
        return false;
    // A file that vanished since the check counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        error = systemError(errno);
        return false;
    }
    return true;
}
