// The guard on Linux, forked from the program, in a process group of its own: it notices the
// program's end as the end of a connection that only the program holds, which every kernel tells.
// Its primitives on descriptors it was handed; the protocol and the rule are GuardProtocol's.

#include "conversion/linux/guardprocess.h"

#include "conversion/guardprotocol.h"
#include "conversion/linux/asideplatform.h"
#include "conversion/linux/processgroup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GuardProcess {

long long nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

bool sendAll(int fd, const void *data, size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent == 0)
            errno = EPIPE;
        if (sent <= 0)
            return false;
        at += sent;
        size -= size_t(sent);
    }
    return true;
}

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

bool sendNumbered(int fd, GuardProtocol::Word word, std::uint32_t number)
{
    GuardProtocol::Numbered message;
    GuardProtocol::putNumbered(message, word, number);
    return sendAll(fd, message, sizeof message);
}

namespace {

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

void replaceDescriptor(int &kept, int passed)
{
    if (kept >= 0)
        ::close(kept);
    kept = passed;
}

// What the guard knows of the job: all of the output's files as names in the folder it was
// handed, so a folder moved meanwhile, or a path longer than the kernel takes whole, changes
// nothing; and the encoder's group, which its child told.
class LinuxSide final : public GuardProtocol::GuardSide
{
public:
    explicit LinuxSide(int channel) : m_channel(channel) {}

    bool receiveWord(char &word) override
    {
        // The descriptor that came with the word, if any (else -1).
        m_passed = -1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        for (;;) {
            iovec part{&word, 1};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = ::recvmsg(m_channel, &message, MSG_CMSG_CLOEXEC);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
                    header->cmsg_len >= CMSG_LEN(sizeof(int)))
                    std::memcpy(&m_passed, CMSG_DATA(header), sizeof m_passed);
            }
            return true;
        }
    }

    bool receiveFolder() override
    {
        replaceDescriptor(m_folder, m_passed);
        return m_folder >= 0 && receiveName(m_name);
    }

    bool receiveAside() override
    {
        m_asideExpected = false;
        if (!receiveAll(m_channel, &m_old, sizeof m_old) || !receiveName(m_hidden))
            return false;
        m_asideExpected = true;
        return true;
    }

    void forgetAside() override { m_asideExpected = false; }

    bool receiveNewFile() override
    {
        replaceDescriptor(m_newFile, m_passed);
        return m_newFile >= 0 && receiveAll(m_channel, &m_made, sizeof m_made);
    }

    bool receiveEncoder() override
    {
        std::uint32_t group = 0;
        if (!receiveAll(m_channel, &group, sizeof group))
            return false;
        m_group = pid_t(group);
        return true;
    }

    bool runs() override { return m_group > 0 && groupHasLivingMember(m_group); }
    void raiseToNormal() override { raiseGroupToNormalScheduling(m_group); }
    // Exactly one SIGTERM: a second one makes FFmpeg quit at once and drop the AVI index.
    void askToFinish() override { ::kill(-m_group, SIGTERM); }
    void endByForce() override { ::kill(-m_group, SIGKILL); }
    long long nowMs() override { return GuardProcess::nowMs(); }

    void pause(int ms) override
    {
        timespec wait{ms / 1000, (ms % 1000) * 1000000L};
        while (::nanosleep(&wait, &wait) < 0 && errno == EINTR) {
        }
    }

    SettleRule::Hidden atHidden() override
    {
        AsideFiles::Identity there;
        if (m_folder < 0 || !m_asideExpected || !identityAt(m_folder, m_hidden, there))
            return SettleRule::Hidden::Nothing;
        if (m_newFile >= 0 && there == m_made)
            return SettleRule::Hidden::OwnNew;
        return there == m_old ? SettleRule::Hidden::Old : SettleRule::Hidden::Nothing;
    }

    bool newAtName() override
    {
        AsideFiles::Identity there;
        return m_folder >= 0 && m_newFile >= 0 && identityAt(m_folder, m_name, there) &&
               there == m_made;
    }

    AviProbe::Verdict newFile() override
    {
        struct stat written {
        };
        if (::fstat(m_newFile, &written) != 0)
            return AviProbe::Verdict::Unfinished;
        return AviProbe::examine(readAtDescriptor, &m_newFile, quint64(written.st_size));
    }

    void removeHidden() override { ::unlinkat(m_folder, m_hidden, 0); }
    void removeNew() override { ::unlinkat(m_folder, m_name, 0); }

    bool putBackOld(bool overNew) override
    {
        // Over the broken new file, in one step.
        if (overNew)
            return ::renameat(m_folder, m_hidden, m_folder, m_name) == 0;
        struct stat there {
        };
        const bool nameFree =
            ::fstatat(m_folder, m_name, &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        return nameFree && renameNoReplace(m_folder, m_hidden, m_name) == 0;
    }

    void unhideOld() override { renameNoReplace(m_folder, m_hidden, m_hidden + 1); }

private:
    bool receiveName(char (&name)[MaxName + 1])
    {
        std::uint32_t length = 0;
        if (!receiveAll(m_channel, &length, sizeof length) || length == 0 || length > MaxName ||
            !receiveAll(m_channel, name, length))
            return false;
        name[length] = '\0';
        return true;
    }

    int m_channel;
    int m_passed = -1;
    int m_folder = -1;
    char m_name[MaxName + 1] = {};
    bool m_asideExpected = false;
    AsideFiles::Identity m_old;
    char m_hidden[MaxName + 1] = {};
    int m_newFile = -1;
    AsideFiles::Identity m_made;
    pid_t m_group = 0;
};

// Closes every descriptor but keep. close_range() first; without it, every number the limit
// allows.
void closeAllBut(int keep)
{
    const bool below = keep == 0 || ::close_range(0, unsigned(keep) - 1, 0) == 0;
    if (below && ::close_range(unsigned(keep) + 1, ~0U, 0) == 0)
        return;
    rlimit limit{};
    const long last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? long(limit.rlim_cur < (1 << 20) ? limit.rlim_cur : (1 << 20))
                          : 65536;
    for (long fd = 0; fd < last; ++fd)
        if (fd != keep)
            ::close(int(fd));
}

} // namespace

void becomeGuard(int channel, int graceMs)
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
        sendNumbered(channel, GuardProtocol::Failed, std::uint32_t(errno));
        ::_exit(1);
    }
    ::close(proc);
    if (!sendNumbered(channel, GuardProtocol::Ready, std::uint32_t(::getpid())))
        ::_exit(1);
    LinuxSide side(channel);
    GuardProtocol::guardJob(side, graceMs);
    ::_exit(0);
}

} // namespace GuardProcess
