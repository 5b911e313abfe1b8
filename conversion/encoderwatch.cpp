#include "conversion/encoderwatch.h"

#ifdef Q_OS_LINUX

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks the C linkage that C++ needs.
int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Every thread of the encoder goes back to normal scheduling (its nice value stays), so that it
// can finish its file even on a busy machine. taskFolder is the encoder's /proc/PID/task.
void raiseEveryThread(int taskFolder)
{
    if (taskFolder < 0 || ::lseek(taskFolder, 0, SEEK_SET) != 0)
        return;
    alignas(dirent64) char buffer[4096];
    const sched_param normal{};
    ssize_t count;
    while ((count = ::getdents64(taskFolder, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < count;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            pid_t thread = 0;
            const char *digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9'; ++digit)
                thread = thread * 10 + (*digit - '0');
            if (*digit == '\0' && thread > 0)
                ::sched_setscheduler(thread, SCHED_OTHER, &normal);
        }
    }
}

[[noreturn]] void watch(int program, int encoder, int taskFolder)
{
    ::prctl(PR_SET_NAME, "encoder-watch");
    pollfd ends[2] = {{program, POLLIN, 0}, {encoder, POLLIN, 0}};
    while (::poll(ends, 2, -1) < 0 && errno == EINTR) {
    }
    if (ends[1].revents == 0) {
        raiseEveryThread(taskFolder);
        pidfdSendSignal(encoder, SIGTERM);
    }
    ::_exit(0);
}

} // namespace

bool watchProgramForEncoder(pid_t program)
{
    const int programEnd = pidfdOpen(program);
    if (programEnd < 0)
        return false;
    // Opened while the program is still our parent, the descriptor is surely the program's.
    if (::getppid() != program)
        ::_exit(127);
    const int encoderEnd = pidfdOpen(::getpid());
    const int taskFolder = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Unlike fork(), _Fork() runs no handlers, which may wait on locks of the program's threads.
    const pid_t watcher = encoderEnd < 0 ? -1 : ::_Fork();
    if (watcher == 0) {
        // The watcher keeps only its three descriptors: above all not the write end of the
        // encoder's output pipe, or the program would never see that output end.
        ::dup2(programEnd, 0);
        ::dup2(encoderEnd, 1);
        if (taskFolder >= 0)
            ::dup2(taskFolder, 2);
        else
            ::close(2);
        if (::close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 4096; ++fd)
                ::close(fd);
        watch(0, 1, taskFolder >= 0 ? 2 : -1);
    }
    ::close(programEnd);
    if (encoderEnd >= 0)
        ::close(encoderEnd);
    if (taskFolder >= 0)
        ::close(taskFolder);
    return watcher > 0;
}

#endif
