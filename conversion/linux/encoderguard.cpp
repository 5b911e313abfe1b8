// The guard on Linux: forked from the program, system calls only, in a process group of its own.
// It notices the program's end as the end of a connection that only the program holds, which
// every kernel tells.

#include "conversion/encoderguard.h"

#include "conversion/linux/asideplatform.h"
#include "conversion/linux/guardplatform.h"
#include "conversion/linux/processgroup.h"
#include "conversion/runlog.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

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
    Folder = 'D',   // program: the output's folder (its descriptor) and the output's name in it
    Aside = 'A',    // program: an old output is about to be set aside under a hidden name
    NoAside = 'N',  // program: nothing waits aside after all
    NewFile = 'W',  // program: the new output file (its descriptor), made for the encoder
    Encoder = 'E',  // the encoder's child: the group it leads
    Released = 'S', // program: the job is over and settled
};

// After the forced end, how long the guard waits for the group to be reaped before it goes.
constexpr int ReapWaitMs = 2000;
// What the guard keeps of one name in the output's folder.
constexpr quint32 MaxName = NAME_MAX;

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
// True when the group had to be ended by force: what it wrote is then no finished file.
bool stopGroup(pid_t group, int graceMs)
{
    raiseGroupToNormalScheduling(group);
    ::kill(-group, SIGTERM);
    if (waitGroupGone(group, graceMs))
        return false;
    ::kill(-group, SIGKILL);
    waitGroupGone(group, ReapWaitMs);
    return true;
}

// Reads one word and the descriptor that came with it, if any (else -1).
bool receiveWord(int fd, char &word, int &passed)
{
    passed = -1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    for (;;) {
        iovec part{&word, 1};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
                header->cmsg_len >= CMSG_LEN(sizeof(int)))
                std::memcpy(&passed, CMSG_DATA(header), sizeof passed);
        }
        return true;
    }
}

// What the guard knows of the output's files: all of it names in the folder it was handed, so a
// folder moved meanwhile, or a path longer than the kernel takes whole, changes nothing.
struct GuardedFiles {
    int folder = -1;
    char name[MaxName + 1] = {};
    bool asideExpected = false;
    AsideFiles::Identity old;
    char hidden[MaxName + 1] = {};
    int newFile = -1;
    AsideFiles::Identity made;
};

bool receiveName(int channel, char (&name)[MaxName + 1])
{
    quint32 length = 0;
    if (!receiveAll(channel, &length, sizeof length) || length == 0 || length > MaxName ||
        !receiveAll(channel, name, length))
        return false;
    name[length] = '\0';
    return true;
}

void replaceDescriptor(int &kept, int passed)
{
    if (kept >= 0)
        ::close(kept);
    kept = passed;
}

bool identityAt(int folder, const char *name, AsideFiles::Identity &identity)
{
    struct stat info {
    };
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    identity = {quint64(info.st_dev), quint64(info.st_ino)};
    return true;
}

int renameNoReplace(int folder, const char *from, const char *to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // Where the file system cannot tell, a free name is looked at just before.
    struct stat there {
    };
    if (::fstatat(folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

// The job's promise, finished for a program that is gone: the old entry is given up only for the
// new file, finished and playing, at the output's name; otherwise it comes back, over the new file
// only, never over somebody else's; and where it cannot come back it is not left hidden.
void finishReplacement(const GuardedFiles &files, bool forced)
{
    if (files.folder < 0)
        return;
    AsideFiles::Identity atName, atHidden;
    const bool haveNew = files.newFile >= 0;
    const bool newAtName =
        haveNew && identityAt(files.folder, files.name, atName) && atName == files.made;
    struct stat there {
    };
    const bool nameFree = !newAtName &&
                          ::fstatat(files.folder, files.name, &there, AT_SYMLINK_NOFOLLOW) != 0 &&
                          errno == ENOENT;
    const bool hiddenKnown =
        files.asideExpected && identityAt(files.folder, files.hidden, atHidden);
    if (hiddenKnown && haveNew && atHidden == files.made) {
        // Made under the hidden name and never swapped in: the program's own empty file.
        ::unlinkat(files.folder, files.hidden, 0);
        return;
    }
    struct stat written {
    };
    const bool plays = newAtName && !forced && ::fstat(files.newFile, &written) == 0 &&
                       AviProbe::examine(readAtDescriptor, const_cast<int *>(&files.newFile),
                                         quint64(written.st_size)) == AviProbe::Verdict::Plays;
    if (!hiddenKnown || !(atHidden == files.old)) {
        // Nothing of the user's waits aside: only an empty file of the program's own is taken away.
        if (newAtName && ::fstat(files.newFile, &written) == 0 && written.st_size == 0)
            ::unlinkat(files.folder, files.name, 0);
        return;
    }
    if (plays) {
        ::unlinkat(files.folder, files.hidden, 0);
        return;
    }
    if (newAtName) {
        // Over the broken new file, in one step.
        if (::renameat(files.folder, files.hidden, files.folder, files.name) == 0)
            return;
    } else if (nameFree && renameNoReplace(files.folder, files.hidden, files.name) == 0) {
        return;
    }
    // Somebody else's entry has the name: the old one is shown under its hidden name without the
    // dot.
    renameNoReplace(files.folder, files.hidden, files.hidden + 1);
}

// Follows the job as the program tells it, until the program says it is over or is gone.
[[noreturn]] void followJob(int channel, int graceMs)
{
    GuardedFiles files;
    pid_t group = 0;
    for (;;) {
        char word = 0;
        int passed = -1;
        if (!receiveWord(channel, word, passed))
            break;
        if (word == Released)
            ::_exit(0);
        if (word == Folder) {
            replaceDescriptor(files.folder, passed);
            if (files.folder < 0 || !receiveName(channel, files.name))
                break;
        } else if (word == NoAside) {
            files.asideExpected = false;
        } else if (word == Aside) {
            files.asideExpected = false;
            if (!receiveAll(channel, &files.old, sizeof files.old) ||
                !receiveName(channel, files.hidden))
                break;
            files.asideExpected = true;
        } else if (word == NewFile) {
            replaceDescriptor(files.newFile, passed);
            if (files.newFile < 0 || !receiveAll(channel, &files.made, sizeof files.made))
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
    bool forced = false;
    if (group > 0 && groupHasLivingMember(group))
        forced = stopGroup(group, graceMs);
    finishReplacement(files, forced);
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

// The guard as the Linux program names it in a reason.
QString guardName()
{
    return QStringLiteral("The encoder's guard");
}

// Forks the guard: the program's end of the connection and the guard's process id, or false with
// the system's reason.
bool launch(int graceMs, int &channel, pid_t &pid, QString &systemMessage)
{
    int ends[2];
    // Close-on-exec: the encoder and anything else the program starts must never hold the
    // program's end, or the guard would not see the program go.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        systemMessage = qt_error_string(errno);
        return false;
    }
    // Unlike fork(), _Fork() runs no handlers, which may wait on locks of the program's threads.
    pid = ::_Fork();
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
    channel = ends[0];
    return true;
}

// Reads the guard's first word once the connection is readable: true when it says it is ready,
// or false with the system's reason.
bool readAnswer(int channel, QString &systemMessage)
{
    char message[1 + sizeof(qint32)];
    if (!receiveAll(channel, message, sizeof message)) {
        systemMessage = guardName() + QStringLiteral(" ended before it was ready");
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

// Waits on the caller's thread for the guard's first word.
bool awaitReady(int channel, QString &systemMessage)
{
    pollfd answer{channel, POLLIN, 0};
    const long long deadline = nowMs() + EncoderGuard::readyTimeoutMs();
    int ready;
    while ((ready = ::poll(&answer, 1, int(qMax(0LL, deadline - nowMs())))) < 0 && errno == EINTR) {
    }
    if (ready < 0) {
        systemMessage = qt_error_string(errno);
        return false;
    }
    if (ready == 0) {
        systemMessage = EncoderGuard::notAnsweredMessage(guardName());
        return false;
    }
    return readAnswer(channel, systemMessage);
}

// A guard that never got ready: killed, it ends at once and is reaped here.
void endUnready(int channel, pid_t pid)
{
    ::close(channel);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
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
    return m_platform->channel >= 0 && !m_platform->starting;
}

bool EncoderGuard::isStarting() const
{
    return m_platform->starting;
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
    release();
    int channel = -1;
    pid_t pid = 0;
    if (!launch(graceMs, channel, pid, systemMessage))
        return false;
    if (!awaitReady(channel, systemMessage)) {
        endUnready(channel, pid);
        return false;
    }
    m_platform->channel = channel;
    m_platform->pid = pid;
    m_platform->watchForLoss();
    return true;
}

void EncoderGuard::start(int graceMs, ReadyReport ready)
{
    m_platform->reapEnded();
    release();
    Platform &platform = *m_platform;
    platform.ready = std::move(ready);
    platform.starting = true;
    platform.answerTimer = std::make_unique<QTimer>();
    platform.answerTimer->setSingleShot(true);
    int channel = -1;
    pid_t pid = 0;
    QString systemMessage;
    if (!launch(graceMs, channel, pid, systemMessage)) {
        // Told from the event loop all the same, as every other answer is.
        QObject::connect(platform.answerTimer.get(), &QTimer::timeout, platform.answerTimer.get(),
                         [&platform, systemMessage] { platform.answered(false, systemMessage); });
        platform.answerTimer->start(0);
        return;
    }
    platform.channel = channel;
    platform.pid = pid;
    platform.answerWatch = std::make_unique<QSocketNotifier>(channel, QSocketNotifier::Read);
    QObject::connect(platform.answerWatch.get(), &QSocketNotifier::activated,
                     platform.answerWatch.get(), [&platform] {
                         QString message;
                         const bool ok = readAnswer(platform.channel, message);
                         platform.answered(ok, message);
                     });
    QObject::connect(
        platform.answerTimer.get(), &QTimer::timeout, platform.answerTimer.get(), [&platform] {
            qCWarning(lcRun) << "the encoder's guard" << platform.pid << "did not answer";
            platform.answered(false, notAnsweredMessage(guardName()));
        });
    platform.answerTimer->start(readyTimeoutMs());
}

void EncoderGuard::Platform::answered(bool ok, const QString &systemMessage)
{
    // The watches go later, for this is one of their calls; silent from now on.
    if (answerWatch) {
        answerWatch->setEnabled(false);
        answerWatch.release()->deleteLater();
    }
    if (answerTimer) {
        answerTimer->stop();
        answerTimer.release()->deleteLater();
    }
    starting = false;
    if (!ok && channel >= 0) {
        endUnready(channel, pid_t(pid));
        channel = -1;
        pid = 0;
    }
    if (ok)
        watchForLoss();
    // Last, for the one told may release or start this guard again.
    if (const ReadyReport told = std::exchange(ready, nullptr))
        told(ok, systemMessage);
}

void EncoderGuard::Platform::watchForLoss()
{
    // The guard says nothing more until the program releases it: the connection readable now
    // means it has ended.
    lostWatch = std::make_unique<QSocketNotifier>(channel, QSocketNotifier::Read);
    QObject::connect(lostWatch.get(), &QSocketNotifier::activated, lostWatch.get(), [this] {
        char peeked = 0;
        const ssize_t got = ::recv(channel, &peeked, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        lostWatch->setEnabled(false);
        qCWarning(lcRun) << "the encoder's guard" << pid << "ended during the job";
        // From the event loop, and not at all once the guard is released.
        QTimer::singleShot(0, lostWatch.get(), [this] {
            if (lost)
                lost();
        });
    });
}

bool EncoderGuard::Platform::send(const QByteArray &message)
{
    return channel >= 0 && sendAll(channel, message.constData(), size_t(message.size()));
}

namespace {
QByteArray withName(char word, const QByteArray &prefix, const QString &name)
{
    const QByteArray encoded = QFile::encodeName(name);
    const auto length = quint32(encoded.size());
    QByteArray message(1, word);
    message.append(prefix);
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(encoded);
    return message;
}

QByteArray bytesOf(const AsideFiles::Identity &identity)
{
    return QByteArray(reinterpret_cast<const char *>(&identity), sizeof identity);
}

bool fitsName(const QString &name)
{
    const qsizetype length = QFile::encodeName(name).size();
    return length > 0 && length <= qsizetype(MaxName);
}
} // namespace

bool EncoderGuard::Platform::sendWithDescriptor(const QByteArray &message, int fd)
{
    if (channel < 0 || message.isEmpty())
        return false;
    // The descriptor goes with the word, the message's first byte; the rest follows plainly.
    iovec part{const_cast<char *>(message.constData()), 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr *rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    ssize_t sent;
    while ((sent = ::sendmsg(channel, &header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == 1 && sendAll(channel, message.constData() + 1, size_t(message.size() - 1));
}

bool EncoderGuard::watchFolder(const AsideFiles::Folder &folder, const QString &outputName)
{
    return fitsName(outputName) &&
           m_platform->sendWithDescriptor(withName(Folder, {}, outputName), folder.platform().fd);
}

bool EncoderGuard::expectAside(const QString &hiddenName, const AsideFiles::Identity &identity)
{
    return fitsName(hiddenName) && m_platform->send(withName(Aside, bytesOf(identity), hiddenName));
}

void EncoderGuard::forgetAside()
{
    m_platform->send(QByteArray(1, NoAside));
}

bool EncoderGuard::expectNewFile(const AsideFiles::NewFile &file)
{
    return m_platform->sendWithDescriptor(QByteArray(1, NewFile) + bytesOf(file.identity()),
                                          file.inheritedDescriptor());
}

void EncoderGuard::onLost(std::function<void()> lost)
{
    m_platform->lost = std::move(lost);
}

bool encoderJoinsGuard(int channel)
{
    return channel >= 0 && sendWord(channel, Encoder, qint32(::getpid()));
}

void EncoderGuard::release()
{
    if (m_platform->starting) {
        // Ended before it was ready: it knows nothing of the job, and nothing is told.
        m_platform->ready = nullptr;
        m_platform->answerWatch.reset();
        m_platform->answerTimer.reset();
        m_platform->starting = false;
        if (m_platform->channel >= 0)
            endUnready(std::exchange(m_platform->channel, -1), pid_t(m_platform->pid));
        m_platform->pid = 0;
        return;
    }
    if (!isReady())
        return;
    m_platform->lostWatch.reset();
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
