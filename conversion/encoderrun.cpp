#include "conversion/encoderrun.h"

#include "conversion/processgroup.h"

#include <cstring>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

void prepareChild(QProcess &process, int guardChannel)
{
#if defined(Q_OS_LINUX)
    process.setChildProcessModifier([guardChannel] {
        // Runs in the child between fork and exec: only async-signal-safe calls here.
        // A group of its own, so that a stop reaches whatever the encoder starts in turn (an
        // "ffmpeg" that is a wrapper script running the real one).
        ::setpgid(0, 0);
        // The encoder must never outlive the program, even when the program is killed, and must
        // then still finish its file: the guard learns the group before the encoder runs.
        if (!EncoderGuard::encoderJoins(guardChannel))
            ::_exit(127);
        ::setpriority(PRIO_PROCESS, 0, 19);
        const sched_param param{};
        ::sched_setscheduler(0, SCHED_IDLE, &param);
    });
#elif defined(Q_OS_WIN)
    Q_UNUSED(guardChannel);
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS;
    });
#else
    Q_UNUSED(process);
    Q_UNUSED(guardChannel);
#endif
}

} // namespace

EncoderRun::EncoderRun(PieceReader &reader, QObject *parent)
    : QObject(parent), m_reader(reader), m_decoder(QStringDecoder::System)
{
    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(StopGraceMs);
    // A coarse timer may fire 5 % early, cutting the encoder's grace short by 50 ms.
    m_killTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_killTimer, &QTimer::timeout, this, &EncoderRun::killEncoder);
    m_groupPoll.setInterval(GroupPollMs);
    connect(&m_groupPoll, &QTimer::timeout, this, &EncoderRun::waitForGroup);
}

EncoderRun::~EncoderRun()
{
    // Only reached with a running encoder when the owner goes away in the middle of a run; it still
    // gets its chance to close the file.
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (!m_killTimer.isActive())
        askEncoderToFinish();
    const bool ended =
        m_process->state() == QProcess::NotRunning || m_process->waitForFinished(StopGraceMs);
    if (!ended || groupRuns()) {
        killEncoder();
        m_process->waitForFinished(StopGraceMs);
    }
}

bool EncoderRun::groupRuns() const
{
#ifdef Q_OS_LINUX
    return m_pid > 0 && groupHasLivingMember(pid_t(m_pid));
#else
    return false;
#endif
}

void EncoderRun::start(const QString &program, const QStringList &arguments,
                       const QString &workingFolder, EncoderGuard &guard)
{
    Q_ASSERT(!m_process);
    m_reader.startReading();
    m_tail.clear();
    m_decoder.resetState();
    m_stopRequested = false;
    m_killed = false;
    m_ended.reset();
    m_pid = 0;

    QString guardMessage;
    if (!guard.make(StopGraceMs, guardMessage)) {
        deliver(RunOutcome::notStarted(guardMessage));
        return;
    }

    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(workingFolder);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Never the terminal the program came from: FFmpeg must not sit at an overwrite prompt.
    m_process->setStandardInputFile(QProcess::nullDevice());
    prepareChild(*m_process, guard.encoderChannel());

    connect(m_process, &QProcess::readyReadStandardOutput, this, &EncoderRun::readPieces);
    connect(m_process, &QProcess::finished, this, &EncoderRun::handleFinished);
    connect(m_process, &QProcess::errorOccurred, this, &EncoderRun::handleError);
    m_process->start(QIODevice::ReadOnly);
    // A spawn that fails at once (no pipe, no process left for the user) has been reported and
    // concluded inside start().
    if (!m_process)
        return;
    m_pid = m_process->processId();
#ifdef Q_OS_LINUX
    // The child makes its own group too; whichever runs first, a stop sent from now on reaches it.
    if (m_pid > 0)
        ::setpgid(pid_t(m_pid), pid_t(m_pid));
#endif
}

void EncoderRun::requestStop()
{
    if (!m_process || m_stopRequested)
        return;
    m_stopRequested = true;
    // Already asked when the encoder ended and left something of its group running: a second
    // SIGTERM makes FFmpeg stop writing at once.
    if (m_killTimer.isActive())
        return;
    askEncoderToFinish();
    m_killTimer.start();
}

void EncoderRun::askEncoderToFinish()
{
#ifdef Q_OS_LINUX
    // An encoder in the idle class may get no processor time at all on a busy machine; once it is
    // asked to finish it must be able to close its file, so every thread of its group goes back to
    // normal scheduling at nice 0, as fast as FFmpeg run by hand. Best effort: without CAP_SYS_NICE
    // or an RLIMIT_NICE the kernel refuses, and the encoder then merely finishes more slowly.
    if (m_pid > 0)
        raiseGroupToNormalScheduling(pid_t(m_pid));
#endif
    signalGroup(Ending::Polite);
}

void EncoderRun::killEncoder()
{
    m_killed = true;
    signalGroup(Ending::Forced);
}

void EncoderRun::signalGroup(Ending ending)
{
    if (m_pid <= 0)
        return;
#ifdef Q_OS_LINUX
    // SIGTERM makes FFmpeg finish the file it writes; the whole group hears it, a wrapper's
    // children included.
    ::kill(pid_t(-m_pid), ending == Ending::Polite ? SIGTERM : SIGKILL);
#else
    // Windows has no groups; its polite stop is the plain wait.
    if (m_process->state() == QProcess::NotRunning)
        return;
    if (ending == Ending::Polite)
        m_process->terminate();
    else
        m_process->kill();
#endif
}

void EncoderRun::readPieces()
{
    char buffer[PieceSize];
    while (m_process && m_process->bytesAvailable() > 0) {
        const qint64 count = m_process->read(buffer, PieceSize);
        if (count <= 0)
            break;
        if (m_stopRequested)
            continue; // drained so the encoder never blocks on a full pipe, but no longer shown
        const void *zero = std::memchr(buffer, '\0', static_cast<size_t>(count));
        const qsizetype length = zero ? static_cast<const char *>(zero) - buffer : count;
        const QString piece = m_decoder.decode(QByteArrayView(buffer, length));
        m_tail.append(piece);
        m_reader.read(piece);
    }
}

void EncoderRun::handleFinished(int exitCode, QProcess::ExitStatus status)
{
    readPieces();
    // After a crash QProcess gives the signal's number as the exit code.
    RunOutcome outcome =
        status == QProcess::NormalExit
            ? (exitCode == 0 ? RunOutcome::succeeded() : RunOutcome::exited(exitCode))
        : m_killed ? RunOutcome::killed(exitCode)
                   : RunOutcome::crashed(exitCode);
    outcome.reasonLine = m_tail.lastReasonLine();
    m_ended = outcome;
    if (groupRuns()) {
        // The encoder has ended but something it started runs on: the job is over, so it is asked
        // to finish like a stopped encoder, and the run ends once the whole group has.
        if (!m_killTimer.isActive()) {
            askEncoderToFinish();
            m_killTimer.start();
        }
        m_groupPoll.start();
        return;
    }
    conclude(outcome);
}

void EncoderRun::waitForGroup()
{
    if (groupRuns())
        return;
    m_groupPoll.stop();
    conclude(*m_ended);
}

void EncoderRun::handleError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return; // the other errors end in finished() as well
    conclude(RunOutcome::notStarted(m_process->errorString()));
}

void EncoderRun::conclude(RunOutcome outcome)
{
    m_killTimer.stop();
    m_groupPoll.stop();
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;
    m_pid = 0;
    deliver(outcome);
}

void EncoderRun::deliver(const RunOutcome &outcome)
{
    // Delivered from the event loop, never from inside QProcess's own signal or the caller's
    // start().
    QMetaObject::invokeMethod(
        this, [this, outcome] { emit finished(outcome); }, Qt::QueuedConnection);
}
