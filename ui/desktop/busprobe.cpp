#include "ui/desktop/busprobe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>

#include <optional>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace BusProbe {

#ifdef Q_OS_LINUX
namespace {

struct LocalSocket {
    QByteArray name;
    bool abstract = false;
};

// One entry of an address: "unix:path=/run/user/1000/bus" or "unix:abstract=/tmp/dbus-X,guid=…",
// its values %-escaped. None for any other transport.
std::optional<LocalSocket> localSocket(const QString &entry)
{
    if (!entry.startsWith(u"unix:"))
        return std::nullopt;
    for (const QString &pair : entry.mid(5).split(u',')) {
        const QString key = pair.section(u'=', 0, 0);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.section(u'=', 1).toUtf8());
        if (key == u"path")
            return LocalSocket{value, false};
        if (key == u"abstract")
            return LocalSocket{value, true};
    }
    return std::nullopt;
}

// A connected socket, or -1. Close-on-exec: an encoder started meanwhile must not hold it.
int connectTo(const LocalSocket &socketName)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype room = qsizetype(sizeof address.sun_path) - 1;
    if (socketName.name.isEmpty() || socketName.name.size() > room)
        return -1;
    const qsizetype offset = socketName.abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, socketName.name.constData(),
                size_t(socketName.name.size()));
    // An abstract name is counted exactly; a path ends at its terminating zero.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset +
                                  socketName.name.size() + (socketName.abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A local connect completes at once or not at all; a full backlog (EAGAIN) is a bus that has
    // stopped taking connections.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The nul byte every client sends first, then AUTH without a mechanism, which a bus answers at
// once with the mechanisms it takes. Any answer will do.
Result greet(int fd, const QDeadlineTimer &deadline, int cancelFd)
{
    static constexpr char Greeting[] = "\0AUTH\r\n";
    const auto length = sizeof Greeting - 1;
    if (::send(fd, Greeting, length, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(length))
        return Result::Silent;
    pollfd waits[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    for (;;) {
        const int ready =
            ::poll(waits, cancelFd >= 0 ? 2 : 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || waits[1].revents != 0)
            return Result::Silent;
        char answer[64];
        return ::recv(fd, answer, sizeof answer, MSG_DONTWAIT) > 0 ? Result::Answered
                                                                   : Result::Silent;
    }
}

} // namespace

Result ask(const QString &address, int timeoutMs, int cancelFd)
{
    const QDeadlineTimer deadline(timeoutMs);
    // As libdbus does: the entries in turn, until one takes the connection.
    for (const QString &entry : address.split(u';', Qt::SkipEmptyParts)) {
        const std::optional<LocalSocket> socketName = localSocket(entry);
        if (!socketName)
            return Result::NotLocal;
        const int fd = connectTo(*socketName);
        if (fd < 0)
            continue;
        const Result result = greet(fd, deadline, cancelFd);
        ::close(fd);
        return result;
    }
    return Result::Silent;
}

#else

Result ask(const QString &, int, int)
{
    return Result::NotLocal;
}

#endif

} // namespace BusProbe
