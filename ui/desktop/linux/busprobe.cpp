#include "ui/desktop/linux/busprobe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace BusProbe {

namespace {

// One entry of an address, "transport:key=value,key=value", its values %-escaped.
struct Entry {
    QString transport;
    QHash<QString, QByteArray> values;

    bool has(const QString &key) const { return values.contains(key); }
    QByteArray value(const QString &key) const { return values.value(key); }
};

Entry parse(const QString &text)
{
    Entry entry;
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return entry;
    entry.transport = text.left(colon);
    for (const QString &pair : text.mid(colon + 1).split(u',', Qt::SkipEmptyParts))
        entry.values.insert(pair.section(u'=', 0, 0),
                            QByteArray::fromPercentEncoding(pair.section(u'=', 1).toUtf8()));
    return entry;
}

// Closes the descriptor when it goes.
class Descriptor
{
    Q_DISABLE_COPY_MOVE(Descriptor)

public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool isCancelled(int cancelFd)
{
    pollfd wait{cancelFd, POLLIN, 0};
    return cancelFd >= 0 && ::poll(&wait, 1, 0) > 0;
}

// Waits until fd reports one of events, the deadline passes or cancelFd becomes readable; true in
// the first case only. A closed or broken descriptor reports itself as ready.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline, int cancelFd)
{
    pollfd waits[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    for (;;) {
        const int ready =
            ::poll(waits, cancelFd >= 0 ? 2 : 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && waits[1].revents == 0 && waits[0].revents != 0;
    }
}

// What a client sends first (a nonce-tcp bus wants its nonce before it), then the nul byte and
// AUTH without a mechanism, which a bus answers at once with the mechanisms it takes. Any answer
// will do, also one that came before the question: a program that has written and ended by then
// refuses the question but has answered.
Result greet(int fd, const QByteArray &nonce, const QDeadlineTimer &deadline, int cancelFd)
{
    static constexpr char Greeting[] = "\0AUTH\r\n";
    const QByteArray message = nonce + QByteArray(Greeting, sizeof Greeting - 1);
    const bool asked = ::send(fd, message.constData(), size_t(message.size()),
                              MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(message.size());
    if (asked && !waitFor(fd, POLLIN, deadline, cancelFd))
        return Result::Silent;
    char answer[64];
    return ::recv(fd, answer, sizeof answer, MSG_DONTWAIT) > 0 ? Result::Answered : Result::Silent;
}

// unix:path=… or unix:abstract=…; none when the entry names neither or nothing takes the
// connection. Close-on-exec, as every descriptor here: an encoder started meanwhile must not hold
// it.
int connectLocal(const Entry &entry)
{
    const bool abstract = !entry.has(QStringLiteral("path"));
    const QByteArray name =
        entry.value(abstract ? QStringLiteral("abstract") : QStringLiteral("path"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype room = qsizetype(sizeof address.sun_path) - 1;
    if (name.isEmpty() || name.size() > room)
        return -1;
    const qsizetype offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    // An abstract name is counted exactly; a path ends at its terminating zero.
    const auto length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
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

using Addresses = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// A look-up that may outlive the probe that waits for it: the resolver gives no way to stop one.
struct Lookup {
    Q_DISABLE_COPY_MOVE(Lookup)
    Lookup() = default;
    ~Lookup()
    {
        if (found)
            ::freeaddrinfo(found);
        for (int fd : done)
            if (fd >= 0)
                ::close(fd);
    }

    std::atomic<bool> finished = false;
    addrinfo *found = nullptr;
    // Written to once the look-up has finished, so that the probe's poll sees it.
    int done[2] = {-1, -1};
};

// The host's addresses for the port, as libdbus asks for them; none when there are none, or none
// were found in time. A name (not a number) is looked up on a thread of its own: a resolver that
// does not answer holds the probe no longer than its time, and the thread ends with its look-up.
Addresses lookUp(const QByteArray &host, const QByteArray &port, int family,
                 const QDeadlineTimer &deadline, int cancelFd)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICHOST;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) == 0)
        return Addresses(found, &::freeaddrinfo);

    hints.ai_flags = AI_ADDRCONFIG;
    auto lookup = std::make_shared<Lookup>();
    if (::pipe2(lookup->done, O_CLOEXEC) != 0)
        return Addresses(nullptr, &::freeaddrinfo);
    try {
        std::thread([lookup, host, port, hints] {
            addrinfo *result = nullptr;
            if (::getaddrinfo(host.constData(), port.constData(), &hints, &result) == 0)
                lookup->found = result;
            lookup->finished.store(true, std::memory_order_release);
            if (::write(lookup->done[1], "", 1) < 0) {
                // Nothing to do: the probe then waits out its time.
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: no answer this time.
        return Addresses(nullptr, &::freeaddrinfo);
    }
    if (!waitFor(lookup->done[0], POLLIN, deadline, cancelFd) ||
        !lookup->finished.load(std::memory_order_acquire))
        return Addresses(nullptr, &::freeaddrinfo);
    return Addresses(std::exchange(lookup->found, nullptr), &::freeaddrinfo);
}

// A connection to the first of the addresses that takes one in time; -1 when none does.
int connectTcp(const addrinfo *addresses, const QDeadlineTimer &deadline, int cancelFd)
{
    for (const addrinfo *address = addresses; address; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0)
            return fd;
        int error = errno;
        // A host that drops the connection's first packet is silent: the wait ends with the time.
        if (error == EINPROGRESS && waitFor(fd, POLLOUT, deadline, cancelFd)) {
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                return fd;
        }
        ::close(fd);
        if (deadline.hasExpired() || isCancelled(cancelFd))
            break;
    }
    return -1;
}

// tcp:host=…,port=…[,family=ipv4|ipv6] and nonce-tcp, which also names the file whose 16 bytes
// the bus wants first. None when nothing takes the connection.
std::optional<Result> askTcp(const Entry &entry, const QDeadlineTimer &deadline, int cancelFd)
{
    QByteArray nonce;
    if (entry.transport == u"nonce-tcp") {
        QFile nonceFile(QFile::decodeName(entry.value(QStringLiteral("noncefile"))));
        if (!nonceFile.open(QIODevice::ReadOnly) || (nonce = nonceFile.read(16)).size() != 16)
            return std::nullopt;
    }
    const QByteArray host =
        entry.has(QStringLiteral("host")) ? entry.value(QStringLiteral("host")) : "localhost";
    const QByteArray port = entry.value(QStringLiteral("port"));
    const QByteArray familyName = entry.value(QStringLiteral("family"));
    const int family = familyName == "ipv4" ? AF_INET : familyName == "ipv6" ? AF_INET6 : AF_UNSPEC;
    if (port.isEmpty())
        return std::nullopt;
    const Addresses addresses = lookUp(host, port, family, deadline, cancelFd);
    const Descriptor fd(connectTcp(addresses.get(), deadline, cancelFd));
    if (!fd.isValid())
        return std::nullopt;
    return greet(fd.get(), nonce, deadline, cancelFd);
}

// unixexec:path=…[,argv0=…][,argv1=…]…: the program is found on the PATH and started with one end
// of a socket pair as its standard input and output, as libdbus starts it, and nothing else of
// ours open in it. It runs in a process group of its own, so that whatever it started ends with
// it: the group is killed and the program reaped before this returns, answered or not.
std::optional<Result> askProgram(const Entry &entry, const QDeadlineTimer &deadline, int cancelFd)
{
    const QByteArray path = entry.value(QStringLiteral("path"));
    if (path.isEmpty())
        return std::nullopt;
    QList<QByteArray> arguments{
        entry.has(QStringLiteral("argv0")) ? entry.value(QStringLiteral("argv0")) : path};
    for (int i = 1; entry.has(QStringLiteral("argv%1").arg(i)); ++i)
        arguments << entry.value(QStringLiteral("argv%1").arg(i));
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    const Descriptor ours(ends[0]);
    pid_t pid = -1;
    {
        const Descriptor theirs(ends[1]);
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        ::posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                    POSIX_SPAWN_SETSIGDEF);
        const int spawned =
            ::posix_spawnp(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return std::nullopt;
    }
    const Result result = greet(ours.get(), {}, deadline, cancelFd);
    ::kill(-pid, SIGKILL);
    // A program that left its group goes all the same.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return result;
}

} // namespace

Result ask(const QString &address, int timeoutMs, int cancelFd)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (const QString &text : address.split(u';', Qt::SkipEmptyParts)) {
        const Entry entry = parse(text);
        std::optional<Result> result;
        if (entry.transport == u"unix") {
            const Descriptor fd(connectLocal(entry));
            if (fd.isValid())
                result = greet(fd.get(), {}, deadline, cancelFd);
        } else if (entry.transport == u"tcp" || entry.transport == u"nonce-tcp") {
            result = askTcp(entry, deadline, cancelFd);
        } else if (entry.transport == u"unixexec") {
            result = askProgram(entry, deadline, cancelFd);
        } else {
            return Result::Unprobed;
        }
        if (result)
            return *result;
        // This entry took no connection: the next one is tried, while there is time.
        if (deadline.hasExpired() || isCancelled(cancelFd))
            return Result::Silent;
    }
    return Result::Silent;
}

} // namespace BusProbe
