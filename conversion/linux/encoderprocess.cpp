// The encoder on Linux: a process group of its own, whose every member hears the stop; the idle
// scheduling class and nice 19 while it converts; normal scheduling again once it is asked to
// finish.

#include "conversion/encoderprocess.h"

#include "conversion/encoderguard.h"
#include "conversion/linux/guardhandover.h"
#include "conversion/linux/processgroup.h"

#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

struct EncoderProcess::Platform {
    ~Platform()
    {
        for (const int end : {failureRead, failureWrite})
            if (end >= 0)
                ::close(end);
    }

    // The encoder's process id, which is also its group's; 0 before it runs.
    pid_t group = 0;
    // Where the child tells why its set-up failed before exec: the system's error number. Both
    // ends close on exec, so the encoder never holds them, and nothing comes when all went well.
    int failureRead = -1;
    int failureWrite = -1;
};

EncoderProcess::EncoderProcess(QProcess &process)
    : m_process(process), m_platform(std::make_unique<Platform>())
{}

EncoderProcess::~EncoderProcess() = default;

bool EncoderProcess::prepare(EncoderGuard &guard, int inheritedDescriptor, QString &systemMessage)
{
    const EncoderGuard::HandOver handOver = guard.handOver();
    if (!handOver.isThere()) {
        systemMessage = QStringLiteral("The encoder's guard is gone");
        return false;
    }
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC | O_NONBLOCK) != 0) {
        systemMessage = qt_error_string(errno);
        return false;
    }
    m_platform->failureRead = failure[0];
    m_platform->failureWrite = failure[1];
    // Never the terminal the program came from: FFmpeg must not sit at an overwrite prompt.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([handOver, inheritedDescriptor, report = failure[1]] {
        // Runs in the child between fork and exec: only async-signal-safe calls here.
        const auto fail = [report](int error) {
            // Four bytes into an empty pipe go whole or not at all.
            [[maybe_unused]] const ssize_t told = ::write(report, &error, sizeof error);
            ::_exit(127);
        };
        // A group of its own, so that a stop reaches whatever the encoder starts in turn (an
        // "ffmpeg" that is a wrapper script running the real one).
        ::setpgid(0, 0);
        // The encoder must never outlive the program, even when the program is killed, and must
        // then still finish its file: the guard learns the group before the encoder runs.
        if (const int error = handOver.encoderJoins())
            fail(error);
        // The output file the program made: the encoder's own from here on, through exec.
        if (inheritedDescriptor >= 0 && ::fcntl(inheritedDescriptor, F_SETFD, 0) != 0)
            fail(errno);
        ::setpriority(PRIO_PROCESS, 0, 19);
        const sched_param param{};
        ::sched_setscheduler(0, SCHED_IDLE, &param);
    });
    return true;
}

void EncoderProcess::started()
{
    // The child has its own copy; the program only reads.
    if (m_platform->failureWrite >= 0)
        ::close(std::exchange(m_platform->failureWrite, -1));
    m_platform->group = pid_t(m_process.processId());
    // The child makes its own group too; whichever runs first, a stop sent from now on reaches it.
    if (m_platform->group > 0)
        ::setpgid(m_platform->group, m_platform->group);
}

void EncoderProcess::askToFinish()
{
    if (m_platform->group <= 0)
        return;
    // An encoder in the idle class may get no processor time at all on a busy machine; once it is
    // asked to finish it must be able to close its file, so every thread of its group goes back to
    // normal scheduling at nice 0, as fast as FFmpeg run by hand. Best effort: without CAP_SYS_NICE
    // or an RLIMIT_NICE the kernel refuses, and the encoder then merely finishes more slowly.
    raiseGroupToNormalScheduling(m_platform->group);
    // SIGTERM makes FFmpeg finish the file it writes; the whole group hears it, a wrapper's
    // children included.
    ::kill(-m_platform->group, SIGTERM);
}

void EncoderProcess::end()
{
    if (m_platform->group > 0)
        ::kill(-m_platform->group, SIGKILL);
}

bool EncoderProcess::groupRuns() const
{
    return m_platform->group > 0 && groupHasLivingMember(m_platform->group);
}

bool EncoderProcess::setUpFailed(QString &systemMessage) const
{
    int error = 0;
    if (m_platform->failureRead < 0 ||
        ::read(m_platform->failureRead, &error, sizeof error) != ssize_t(sizeof error))
        return false;
    systemMessage = qt_error_string(error);
    return true;
}
