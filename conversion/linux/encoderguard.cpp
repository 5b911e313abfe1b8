// The guard on Linux: forked from the program, system calls only, in a process group of its own.
// It notices the program's end as the end of a connection that only the program holds, which
// every kernel tells.

#include "conversion/encoderguard.h"

#include "conversion/linux/guardplatform.h"
#include "conversion/linux/processgroup.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

// The words on the connection between the program and its guard.
enum Word : char {
    Ready = 'R',    // guard: ready, and its process id
    Failed = 'F',   // guard: could not get ready, and the system's error number
    Aside = 'A',    // program: an old output is about to be set aside
    NoAside = 'N',  // program: nothing waits aside after all
    Encoder = 'E',  // the encoder's child: the group it leads
    Released = 'S', // program: the job is over and settled
};

// How long the program waits for the guard's first word. A guard does a handful of system calls
// before it says it; only a machine that has stopped would take this long.
constexpr int ReadyTimeoutMs = 10000;
// After the forced end, how long the guard waits for the group to be reaped before it goes.
constexpr int ReapWaitMs = 2000;
// What the guard keeps of one old output: two paths the kernel would take.
constexpr quint32 MaxPath = PATH_MAX;

// The guard's side: system calls only. It is forked from a program whose other threads may hold
// locks, so nothing here may take memory or a lock.

long long nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void pause(int ms)
{
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) < 0 && errno == EINTR) {
    }
}

bool sendAll(int fd, const void *data, size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        // Never SIGPIPE: the other side may be gone, and that is an answer, not a reason to die.
        const ssize_t sent = ::send(fd, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        size -= size_t(sent);
    }
    return true;
}

// False at the end of the connection or on an error.
bool receiveAll(int fd, void *data, size_t size)
{
    char *at = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, at, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= size_t(got);
    }
    return true;
}

bool sendWord(int fd, Word word, qint32 value)
{
    char message[1 + sizeof value];
    message[0] = word;
    std::memcpy(message + 1, &value, sizeof value);
    return sendAll(fd, message, sizeof message);
}

// Waits up to ms for the group to be gone; true when it is.
bool waitGroupGone(pid_t group, int ms)
{
    const long long deadline = nowMs() + ms;
    while (groupHasLivingMember(group)) {
        if (nowMs() >= deadline)
            return false;
        pause(GroupPollMs);
    }
    return true;
}

// The same promise as a Stop: one polite request to the whole group, then force after the grace.
// The encoder's threads go back to normal scheduling first, so that it can finish its file even on
// a busy machine.
void stopGroup(pid_t group, int graceMs)
{
    raiseGroupToNormalScheduling(group);
    ::kill(-group, SIGTERM);
    if (waitGroupGone(group, graceMs))
        return;
    ::kill(-group, SIGKILL);
    waitGroupGone(group, ReapWaitMs);
}

struct OldOutputAside {
    bool expected = false;
    quint64 device = 0;
    quint64 inode = 0;
    char outputPath[MaxPath + 1] = {};
    char asidePath[MaxPath + 1] = {};
};

bool receivePath(int channel, quint32 length, char (&path)[MaxPath + 1])
{
    if (length == 0 || length > MaxPath || !receiveAll(channel, path, length))
        return false;
    path[length] = '\0';
    return true;
}

bool receiveAside(int channel, OldOutputAside &aside)
{
    quint32 outputLength = 0, asideLength = 0;
    aside.expected = false;
    if (!receiveAll(channel, &aside.device, sizeof aside.device) ||
        !receiveAll(channel, &aside.inode, sizeof aside.inode) ||
        !receiveAll(channel, &outputLength, sizeof outputLength) ||
        !receiveAll(channel, &asideLength, sizeof asideLength) ||
        !receivePath(channel, outputLength, aside.outputPath) ||
        !receivePath(channel, asideLength, aside.asidePath))
        return false;
    aside.expected = true;
    return true;
}

// The old output's replacement, finished for a program that is gone, and only for the very file
// that was set aside: the new file stays when the encoder wrote one, and the old one comes back
// otherwise (over an empty file left behind).
void finishReplacement(const OldOutputAside &aside)
{
    struct stat waiting {
    };
    if (::lstat(aside.asidePath, &waiting) != 0 || quint64(waiting.st_dev) != aside.device ||
        quint64(waiting.st_ino) != aside.inode)
        return; // never set aside, or the name was another file's
    struct stat output {
    };
    if (::stat(aside.outputPath, &output) == 0 && S_ISREG(output.st_mode) && output.st_size > 0)
        ::unlink(aside.asidePath);
    else
        ::rename(aside.asidePath, aside.outputPath);
}

// Follows the job as the program tells it, until the program says it is over or is gone.
[[noreturn]] void followJob(int channel, int graceMs)
{
    OldOutputAside aside;
    pid_t group = 0;
    for (;;) {
        char word = 0;
        if (!receiveAll(channel, &word, 1))
            break;
        if (word == Released)
            ::_exit(0);
        if (word == NoAside) {
            aside.expected = false;
        } else if (word == Aside) {
            if (!receiveAside(channel, aside))
                break;
        } else if (word == Encoder) {
            qint32 pid = 0;
            if (!receiveAll(channel, &pid, sizeof pid))
                break;
            group = pid_t(pid);
        } else {
            break;
        }
    }
    // The connection has ended without the program's last word: the program is gone.
    if (group > 0 && groupHasLivingMember(group))
        stopGroup(group, graceMs);
    if (aside.expected)
        finishReplacement(aside);
    ::_exit(0);
}

// Closes every descriptor but keep. close_range() first; without it, every number the limit
// allows.
void closeAllBut(int keep)
{
    const bool below = keep == 0 || ::close_range(0, unsigned(keep) - 1, 0) == 0;
    if (below && ::close_range(unsigned(keep) + 1, ~0U, 0) == 0)
        return;
    rlimit limit{};
    const long last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? long(qMin<rlim_t>(limit.rlim_cur, 1 << 20))
                          : 65536;
    for (long fd = 0; fd < last; ++fd)
        if (fd != keep)
            ::close(int(fd));
}

// The guard's side of the fork: a group of its own, only its own descriptor, then the job.
[[noreturn]] void becomeGuard(int channel, int graceMs)
{
    // A group of its own, so that the signals meant for the encoder's group, or a terminal's,
    // miss the guard. Both sides set it, so it holds whichever runs first.
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "encoder-guard");
    // Above all not the program's end of the connection, or the guard would never see it end.
    closeAllBut(channel);
    // What stopping the group needs later: a look through /proc, one descriptor at a time.
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
        sendWord(channel, Failed, errno);
        ::_exit(1);
    }
    ::close(proc);
    if (!sendWord(channel, Ready, qint32(::getpid())))
        ::_exit(1);
    followJob(channel, graceMs);
}

// Waits for the guard's first word: true with its process id, or false with the system's reason.
bool awaitReady(int channel, QString &systemMessage)
{
    pollfd answer{channel, POLLIN, 0};
    const long long deadline = nowMs() + ReadyTimeoutMs;
    int ready;
    while ((ready = ::poll(&answer, 1, int(qMax(0LL, deadline - nowMs())))) < 0 && errno == EINTR) {
    }
    char message[1 + sizeof(qint32)];
    if (ready <= 0) {
        systemMessage = qt_error_string(ready == 0 ? ETIMEDOUT : errno);
        return false;
    }
    if (!receiveAll(channel, message, sizeof message)) {
        systemMessage = QStringLiteral("The encoder's guard ended before it was ready");
        return false;
    }
    qint32 value = 0;
    std::memcpy(&value, message + 1, sizeof value);
    if (message[0] != Ready) {
        systemMessage = qt_error_string(message[0] == Failed ? value : EPROTO);
        return false;
    }
    return true;
}

} // namespace

EncoderGuard::EncoderGuard() : m_platform(std::make_unique<Platform>()) {}

EncoderGuard::~EncoderGuard()
{
    release();
    m_platform->reapEnded();
}

bool EncoderGuard::isReady() const
{
    return m_platform->channel >= 0;
}

qint64 EncoderGuard::processId() const
{
    return m_platform->pid;
}

bool EncoderGuard::make(int graceMs, QString &systemMessage)
{
    m_platform->reapEnded();
    if (isReady())
        return true;
    int ends[2];
    // Close-on-exec: the encoder and anything else the program starts must never hold the
    // program's end, or the guard would not see the program go.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        systemMessage = qt_error_string(errno);
        return false;
    }
    // Unlike fork(), _Fork() runs no handlers, which may wait on locks of the program's threads.
    const pid_t pid = ::_Fork();
    if (pid == 0)
        becomeGuard(ends[1], graceMs);
    const int forkError = errno;
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        systemMessage = qt_error_string(forkError);
        return false;
    }
    ::setpgid(pid, pid);
    if (!awaitReady(ends[0], systemMessage)) {
        ::close(ends[0]);
        ::kill(pid, SIGKILL);
        // Killed, it ends at once.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    m_platform->channel = ends[0];
    m_platform->pid = pid;
    return true;
}

bool EncoderGuard::Platform::send(const QByteArray &message)
{
    return channel >= 0 && sendAll(channel, message.constData(), size_t(message.size()));
}

bool EncoderGuard::expectAside(const QString &output, const QString &aside,
                               const AsideFiles::Identity &identity)
{
    const QByteArray outputPath = QFile::encodeName(output);
    const QByteArray asidePath = QFile::encodeName(aside);
    if (outputPath.isEmpty() || asidePath.isEmpty() || outputPath.size() > qsizetype(MaxPath) ||
        asidePath.size() > qsizetype(MaxPath))
        return false;
    const auto outputLength = quint32(outputPath.size());
    const auto asideLength = quint32(asidePath.size());
    QByteArray message(1, Aside);
    message.append(reinterpret_cast<const char *>(&identity.device), sizeof identity.device);
    message.append(reinterpret_cast<const char *>(&identity.inode), sizeof identity.inode);
    message.append(reinterpret_cast<const char *>(&outputLength), sizeof outputLength);
    message.append(reinterpret_cast<const char *>(&asideLength), sizeof asideLength);
    message.append(outputPath);
    message.append(asidePath);
    return m_platform->send(message);
}

void EncoderGuard::forgetAside()
{
    m_platform->send(QByteArray(1, NoAside));
}

bool encoderJoinsGuard(int channel)
{
    return channel >= 0 && sendWord(channel, Encoder, qint32(::getpid()));
}

void EncoderGuard::release()
{
    if (!isReady())
        return;
    m_platform->send(QByteArray(1, Released));
    ::close(m_platform->channel);
    m_platform->channel = -1;
    // It ends at once; should it not have yet, a later look reaps it.
    m_platform->unreaped.append(std::exchange(m_platform->pid, 0));
    m_platform->reapEnded();
}

void EncoderGuard::Platform::reapEnded()
{
    unreaped.removeIf([](qint64 pid) {
        const pid_t reaped = ::waitpid(pid_t(pid), nullptr, WNOHANG);
        return reaped != 0 && !(reaped < 0 && errno == EINTR);
    });
}
