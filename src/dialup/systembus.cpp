/*
 * Probes the system bus by hand before Qt connects to it. It takes the first address of
 * DBUS_SYSTEM_BUS_ADDRESS, connects a non-blocking Unix socket, sends the start of the
 * authentication handshake and waits for any reply. Socket closes the descriptor on every return,
 * and waitFor shares one deadline across the connect, send and reply waits.
 */
#include "systembus.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ras {
namespace {

// A socket that is closed with the object.
class Socket {
public:
    Socket()
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for the socket to be ready for events until the deadline; false on time out.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // A deadline already past gives 0, so poll only checks readiness once.
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        const int ready = ::poll(&p, 1, left);
        if (ready > 0)
            return true;
        // Only a signal interrupting poll is retried, with the time then left.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool systemBusAnswers(int timeoutMs, QString& why)
{
    QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty())
        address = "unix:path=/var/run/dbus/system_bus_socket";
    // Only the first of the semicolon-separated addresses is tried, and its name ends at the first
    // comma, where options begin.
    const QByteArray first = address.split(';').value(0);
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    socklen_t length = 0;
    const QByteArray path = "unix:path=", abstract = "unix:abstract=";
    const QByteArray name = first.startsWith(path) ? first.mid(path.size()).split(',').value(0)
                            : first.startsWith(abstract)
                                ? first.mid(abstract.size()).split(',').value(0)
                                : QByteArray();
    // One byte of sun_path is kept for an abstract name's leading NUL or a path's terminator.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof peer.sun_path) - 1)
        return true; // another transport: Qt's own connection decides
    if (first.startsWith(abstract)) {
        // An abstract name follows a NUL at sun_path[0] and its length counts no terminator. A
        // path's length includes its NUL, already zero from peer{}.
        std::memcpy(peer.sun_path + 1, name.constData(), size_t(name.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    } else {
        std::memcpy(peer.sun_path, name.constData(), size_t(name.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    }

    const QDeadlineTimer deadline(timeoutMs);
    const Socket socket;
    auto fail = [&why](const QString& reason) {
        why = reason;
        return false;
    };
    if (socket.fd() < 0)
        return fail(QStringLiteral("no socket for the system bus: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&peer), length) != 0) {
        // On a non-blocking socket connect normally reports EINPROGRESS, and the connection is
        // then awaited as writability.
        if (errno != EINPROGRESS)
            return fail(QStringLiteral("there is no system bus (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (!waitFor(socket.fd(), POLLOUT, deadline))
            return fail(QStringLiteral("the system bus does not answer"));
    }
    // The handshake's first words: a NUL, then an authentication the daemon always answers
    // (OK or REJECTED); no message is ever sent.
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " +
                             QByteArray::number(uint(::getuid())).toHex() + "\r\n";
    // The uid is sent as the hex of its decimal digits, so uid 1000 goes as 31303030.
    if (::send(socket.fd(), hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) !=
        ssize_t(hello.size()))
        return fail(QStringLiteral("the system bus does not answer"));
    if (!waitFor(socket.fd(), POLLIN, deadline))
        return fail(
            QStringLiteral("the system bus does not answer within %1 s").arg(timeoutMs / 1000.0));
    char reply[64];
    // Any bytes at all count as an answer; the reply is not parsed.
    if (::recv(socket.fd(), reply, sizeof reply, 0) <= 0)
        return fail(QStringLiteral("the system bus closed the connection"));
    return true;
}

} // namespace ras
