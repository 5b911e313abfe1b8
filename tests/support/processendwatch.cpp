/*
 * A thread blocks in poll on the process's pidfd and on an eventfd, and stores the time if the
 * process has ended. The destructor writes to the eventfd to wake it, and joins it before closing
 * the descriptors it polls.
 */
#include "support/processendwatch.h"

#include "support/clock.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

ProcessEndWatch::ProcessEndWatch(qint64 pid)
{
    m_process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (m_process < 0)
        return;
    m_cancel = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] {
        pollfd fds[2] = {{m_process, POLLIN, 0}, {m_cancel, POLLIN, 0}};
        // A signal can interrupt poll without either descriptor being ready, so it is called
        // again.
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        if (fds[0].revents != 0)
            m_endedAt = TestSupport::monotonicNs();
    });
}

ProcessEndWatch::~ProcessEndWatch()
{
    if (m_process < 0)
        return;
    const quint64 one = 1;
    (void)::write(m_cancel, &one, sizeof one);
    m_thread.join();
    ::close(m_cancel);
    ::close(m_process);
}

std::optional<qint64> ProcessEndWatch::endedAtNs() const
{
    const qint64 at = m_endedAt;
    return at < 0 ? std::nullopt : std::optional(at);
}
