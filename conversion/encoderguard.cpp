#include "conversion/encoderguard.h"

#include "conversion/processgroup.h"

#ifdef Q_OS_LINUX

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// After the forced end, how long the guard waits for the group to be reaped before it goes.
constexpr int ReapWaitMs = 2000;

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks the C linkage that C++ needs.
int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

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
void stopGroup(pid_t group, int taskFolder, int graceMs)
{
    raiseThreadsToNormalScheduling(taskFolder);
    ::kill(-group, SIGTERM);
    if (waitGroupGone(group, graceMs))
        return;
    ::kill(-group, SIGKILL);
    waitGroupGone(group, ReapWaitMs);
}

// Whether the program has said that it settled the old output itself (a byte on the pipe).
bool settledByProgram(int settled)
{
    pollfd ready{settled, POLLIN, 0};
    char byte;
    return ::poll(&ready, 1, 0) > 0 && ::read(settled, &byte, 1) == 1;
}

// The old output's replacement, finished for a program that is gone: the new file stays when the
// encoder wrote one, and the old one comes back otherwise (over an empty file left behind).
void finishReplacement(const AsideFile &aside)
{
    struct stat output {
    };
    if (::stat(aside.outputPath.constData(), &output) == 0 && S_ISREG(output.st_mode) &&
        output.st_size > 0)
        ::unlink(aside.asidePath.constData());
    else
        ::rename(aside.asidePath.constData(), aside.outputPath.constData());
}

// Once the group has ended while the program lives, the program settles the old output itself;
// should it be gone before it could, the guard does.
void awaitSettling(int settled, const AsideFile &aside)
{
    for (;;) {
        char byte;
        const ssize_t count = ::read(settled, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0)
            finishReplacement(aside); // every writer gone without a word: the program is gone
        return;
    }
}

[[noreturn]] void guardGroup(const int (&fds)[4], pid_t group, int graceMs, const AsideFile &aside)
{
    ::prctl(PR_SET_NAME, "encoder-guard");
    const int program = fds[0], encoder = fds[1], taskFolder = fds[2], settled = fds[3];
    bool encoderEnded = false;
    for (;;) {
        // Until the encoder itself has ended its pidfd says so; after that, what is left of its
        // group (a wrapper's children, or the encoder not yet reaped) is looked at in turn.
        pollfd ends[2] = {{program, POLLIN, 0}, {encoder, POLLIN, 0}};
        const int ready = ::poll(ends, encoderEnded ? 1 : 2, encoderEnded ? GroupPollMs : -1);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && ends[0].revents != 0) {
            if (groupHasLivingMember(group))
                stopGroup(group, taskFolder, graceMs);
            // Without the pipe (no descriptor was left for it) the rule still holds: while the
            // group ran, the program can only have dropped the old file, and it stays dropped.
            if (aside.isSet() && (settled < 0 || !settledByProgram(settled)))
                finishReplacement(aside);
            ::_exit(0);
        }
        if (ready > 0 && ends[1].revents != 0)
            encoderEnded = true;
        if (encoderEnded && !groupHasLivingMember(group))
            break;
    }
    if (settled >= 0)
        awaitSettling(settled, aside);
    ::_exit(0);
}

// The guard's side of the fork: a group of its own and only its own descriptors, then the watch.
// Kept out of guardEncoder, which the encoder's child runs while it may still share the program's
// memory: nothing of the guard's may take room in that frame.
[[noreturn]] __attribute__((noinline)) void becomeGuard(int programEnd, int encoderEnd,
                                                        int taskFolder, pid_t encoder, int graceMs,
                                                        const AsideFile &aside)
{
    // A group of its own, so that the signals meant for the encoder's group miss the guard. Both
    // sides set it, so it holds whichever runs first.
    ::setpgid(0, 0);
    // The guard keeps only its own descriptors, at 0 to 3: above all not the write end of the
    // encoder's output pipe, or the program would never see that output end. Each is moved out of
    // the way first, so that placing one cannot close another.
    const int kept[4] = {programEnd, encoderEnd, taskFolder, aside.isSet() ? aside.settledFd : -1};
    int fds[4];
    for (int i = 0; i < 4; ++i)
        fds[i] = kept[i] >= 0 ? ::fcntl(kept[i], F_DUPFD, 10) : -1;
    for (int i = 0; i < 4; ++i) {
        if (fds[i] >= 0 && ::dup2(fds[i], i) == i)
            fds[i] = i;
        else
            fds[i] = (::close(i), -1);
    }
    if (::close_range(4, ~0U, 0) != 0)
        for (int fd = 4; fd < 4096; ++fd)
            ::close(fd);
    guardGroup(fds, encoder, graceMs, aside);
}

} // namespace

bool guardEncoder(pid_t program, int graceMs, const AsideFile &aside)
{
    const int programEnd = pidfdOpen(program);
    if (programEnd < 0)
        return false;
    // Opened while the program is still our parent, the descriptor is surely the program's.
    if (::getppid() != program)
        ::_exit(127);
    const pid_t encoder = ::getpid();
    const int encoderEnd = pidfdOpen(encoder);
    const int taskFolder = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Unlike fork(), _Fork() runs no handlers, which may wait on locks of the program's threads.
    const pid_t guard = encoderEnd < 0 ? -1 : ::_Fork();
    if (guard == 0)
        becomeGuard(programEnd, encoderEnd, taskFolder, encoder, graceMs, aside);
    if (guard > 0)
        ::setpgid(guard, guard);
    ::close(programEnd);
    if (encoderEnd >= 0)
        ::close(encoderEnd);
    if (taskFolder >= 0)
        ::close(taskFolder);
    return guard > 0;
}

#endif
