/*
 * Runs the encoder as a plain child process and times it, either to its natural exit or from a
 * stop to its exit. Both public functions build a Process, whose constructor does the whole
 * set-up, then start it and take the end time from a ProcessEndWatch. The Priority chosen decides
 * between a process group made by hand and an EncoderProcess under a guard, and starting and
 * stopping follow whichever was set up. start() must have succeeded before waitEnded() or
 * isEnded() is called, since both dereference the watch it makes.
 */
#include "bareffmpeg.h"

#include "conversion/encodercontract.h"
#include "conversion/encoderguard.h"
#include "conversion/encoderprocess.h"
#include "conversion/encoderrun.h"
#include "stoppoint.h"
#include "support/clock.h"
#include "support/processendwatch.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using TestSupport::monotonicNs;

namespace BareFfmpeg {

namespace {

constexpr double NsPerMs = 1e6;

class Process final
{
    Q_DISABLE_COPY_MOVE(Process)

public:
    Process(const QString &ffmpeg, const QString &input, const QString &output, Priority priority)
    {
        QFile::remove(output);
        m_process.setProgram(ffmpeg);
        m_process.setArguments(EncoderContract::arguments(input, output));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (priority == Priority::Program) {
            // The program runs no encoder without its guard, so neither does this.
            QString message;
            if (!m_guard.make(EncoderRun::StopGraceMs, message))
                qFatal("bare ffmpeg: no guard: %s", qPrintable(message));
            m_platform = std::make_unique<EncoderProcess>(m_process);
            if (!m_platform->prepare(m_guard, -1, message))
                qFatal("bare ffmpeg: not set up under its guard: %s", qPrintable(message));
        } else {
            // A group of its own, as a shell gives it, so that one signal reaches all of it.
            m_process.setStandardInputFile(QProcess::nullDevice());
            // The modifier runs in the child between fork and exec, where only async-signal-safe
            // calls such as setpgid are allowed.
            m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        }
    }

    ~Process()
    {
        // Reaped here, so that no guard is left waiting as a zombie for the rest of the bench.
        const auto guard = pid_t(m_guard.processId());
        // The guard is released before the wait, because waitpid blocks for as long as the guard
        // lives.
        m_guard.release();
        if (guard > 0)
            ::waitpid(guard, nullptr, 0);
    }

    QProcess &process() { return m_process; }

    bool start()
    {
        m_process.start(QIODevice::ReadOnly);
        if (!m_process.waitForStarted(-1))
            return false;
        const auto pid = pid_t(m_process.processId());
        // Parent and child both set the group, so it exists before stop() can signal it. If the
        // child has already reached its exec, the parent's call fails harmlessly, as the group is
        // then made.
        if (m_platform)
            m_platform->started();
        else
            ::setpgid(pid, pid); // whichever of the two runs first
        m_ended = std::make_unique<ProcessEndWatch>(pid);
        return m_ended->isValid();
    }

    // The polite stop, or the forced end.
    void stop(bool politely)
    {
        // A negative pid addresses the whole process group, not just its leader.
        if (!m_platform)
            ::kill(-pid_t(m_process.processId()), politely ? SIGTERM : SIGKILL);
        else if (politely)
            m_platform->askToFinish();
        else
            m_platform->end();
    }

    // Waits for the exit and returns when it came (ns).
    qint64 waitEnded()
    {
        // This wait lets QProcess collect the exit status that convert() reads afterwards. The
        // loop then polls for the watch's own time, so its 1 ms naps delay the return but are not
        // what is measured.
        m_process.waitForFinished(-1);
        std::optional<qint64> at;
        while (!(at = m_ended->endedAtNs()))
            ::usleep(1000);
        return *at;
    }
    bool isEnded() const { return m_ended->endedAtNs().has_value(); }

private:
    // Declared before m_platform, which is built on it: members are destroyed in reverse order.
    QProcess m_process;
    EncoderGuard m_guard;
    std::unique_ptr<EncoderProcess> m_platform;
    std::unique_ptr<ProcessEndWatch> m_ended;
};

} // namespace

Conversion convert(const QString &ffmpeg, const QString &input, const QString &output,
                   Priority priority)
{
    Process bare(ffmpeg, input, output, priority);
    bare.process().setStandardOutputFile(QProcess::nullDevice());
    const qint64 start = monotonicNs();
    if (!bare.start())
        return {};
    const qint64 ended = bare.waitEnded();
    QProcess &process = bare.process();
    return {double(ended - start) / NsPerMs,
            process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0};
}

double stop(const QString &ffmpeg, const QString &input, const QString &output, Priority priority,
            int phaseMs)
{
    Process bare(ffmpeg, input, output, priority);
    QProcess &process = bare.process();
    // Stays -1 until the first text arrives.
    qint64 lastText = -1;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        process.readAll();
        lastText = monotonicNs();
    });
    if (!bare.start())
        return -1;
    // No event loop runs here, so waitForReadyRead is what makes the process deliver its text and
    // call the handler above. If the stop point is not reached, the encoder is killed outright and
    // the result is -1.
    const bool going =
        reachStopPoint({output, [&] { return lastText; }, [&] { return bare.isEnded(); },
                        [&] { process.waitForReadyRead(1); }},
                       phaseMs);
    const qint64 signalled = monotonicNs();
    bare.stop(going);
    const qint64 ended = bare.waitEnded();
    return going ? double(ended - signalled) / NsPerMs : -1;
}

} // namespace BareFfmpeg
