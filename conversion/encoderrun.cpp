#include "conversion/encoderrun.h"

#include "conversion/runlog.h"

#include <cstring>
#include <utility>

namespace {
const char *endingName(RunOutcome::Ending ending)
{
    switch (ending) {
    case RunOutcome::Ending::Succeeded:
        return "succeeded";
    case RunOutcome::Ending::ExitedWithError:
        return "exited with an error";
    case RunOutcome::Ending::Crashed:
        return "crashed";
    case RunOutcome::Ending::KilledAfterGrace:
        return "killed after the grace";
    case RunOutcome::Ending::FailedToStart:
        return "failed to start";
    }
    return "?";
}
} // namespace

EncoderRun::EncoderRun(PieceReader &reader, QObject *parent)
    : QObject(parent), m_reader(reader), m_decoder(QStringDecoder::Utf8)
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
        m_control->askToFinish();
    const bool ended =
        m_process->state() == QProcess::NotRunning || m_process->waitForFinished(StopGraceMs);
    if (!ended || m_control->groupRuns()) {
        killEncoder();
        m_process->waitForFinished(StopGraceMs);
    }
}

void EncoderRun::start(const QString &program, const QStringList &arguments,
                       const QString &workingFolder, EncoderGuard &guard, int inheritedDescriptor)
{
    Q_ASSERT(!m_process);
    m_reader.startReading();
    m_tail.clear();
    m_extent.clear();
    m_decoder.resetState();
    m_stopRequested = false;
    m_killed = false;
    m_ended.reset();
    m_pid = 0;

    QString guardMessage;
    if (!guard.make(StopGraceMs, guardMessage)) {
        qCDebug(lcRun) << "no guard could be made:" << guardMessage;
        deliver(RunOutcome::notStarted(guardMessage));
        return;
    }

    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(workingFolder);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_control = std::make_unique<EncoderProcess>(*m_process);
    QString setUpMessage;
    if (!m_control->prepare(guard, inheritedDescriptor, setUpMessage)) {
        qCDebug(lcRun) << "the encoder could not be set up under its guard:" << setUpMessage;
        m_control.reset();
        delete std::exchange(m_process, nullptr);
        deliver(RunOutcome::notStarted(setUpMessage));
        return;
    }

    connect(m_process, &QProcess::readyReadStandardOutput, this, &EncoderRun::readPieces);
    connect(m_process, &QProcess::finished, this, &EncoderRun::handleFinished);
    connect(m_process, &QProcess::errorOccurred, this, &EncoderRun::handleError);
    m_process->start(QIODevice::ReadOnly);
    // A spawn that fails at once (no pipe, no process left for the user) has been reported and
    // concluded inside start().
    if (!m_process)
        return;
    m_pid = m_process->processId();
    m_control->started();
    qCDebug(lcRun) << "encoder" << m_pid << "started under guard" << guard.processId() << program
                   << arguments;
}

void EncoderRun::requestStop()
{
    if (!m_process || m_stopRequested)
        return;
    m_stopRequested = true;
    qCDebug(lcRun) << "encoder" << m_pid << "asked to finish";
    // Already asked when the encoder ended and left something of its group running: a second
    // SIGTERM makes FFmpeg stop writing at once.
    if (m_killTimer.isActive())
        return;
    m_control->askToFinish();
    m_killTimer.start();
}

void EncoderRun::killEncoder()
{
    qCDebug(lcRun) << "encoder" << m_pid << "ended by force after the grace";
    m_killed = true;
    m_control->end();
}

void EncoderRun::readPieces()
{
    char buffer[PieceSize];
    while (m_process && m_process->bytesAvailable() > 0) {
        const qint64 count = m_process->read(buffer, PieceSize);
        if (count <= 0)
            break;
        const void *zero = std::memchr(buffer, '\0', static_cast<size_t>(count));
        const qsizetype length = zero ? static_cast<const char *>(zero) - buffer : count;
        const QString piece = m_decoder.decode(QByteArrayView(buffer, length));
        m_extent.append(piece);
        if (m_stopRequested)
            continue; // drained so the encoder never blocks on a full pipe, but no longer shown
        m_tail.append(piece);
        m_reader.read(piece);
    }
}

void EncoderRun::handleFinished(int exitCode, QProcess::ExitStatus status)
{
    readPieces();
    QString setUpMessage;
    if (m_control->setUpFailed(setUpMessage)) {
        qCDebug(lcRun) << "the encoder could not be set up under its guard:" << setUpMessage;
        conclude(RunOutcome::notStarted(setUpMessage));
        return;
    }
    // After a crash QProcess gives the signal's number as the exit code.
    RunOutcome outcome =
        status == QProcess::NormalExit
            ? (exitCode == 0 ? RunOutcome::succeeded() : RunOutcome::exited(exitCode))
        : m_killed ? RunOutcome::killed(exitCode)
                   : RunOutcome::crashed(exitCode);
    outcome.reasonLine = m_tail.lastReasonLine();
    outcome.inputDurationMs = m_extent.inputDurationMs();
    outcome.encodedMs = m_extent.encodedMs();
    m_ended = outcome;
    if (m_control->groupRuns()) {
        // The encoder has ended but something it started runs on: the job is over, so it is asked
        // to finish like a stopped encoder, and the run ends once the whole group has.
        qCDebug(lcRun) << "encoder" << m_pid << "ended; what it started runs on";
        if (!m_killTimer.isActive()) {
            m_control->askToFinish();
            m_killTimer.start();
        }
        m_groupPoll.start();
        return;
    }
    conclude(outcome);
}

void EncoderRun::waitForGroup()
{
    if (m_control->groupRuns())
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
    qCDebug(lcRun) << "run" << m_pid << "ended:" << endingName(outcome.ending) << outcome.exitCode
                   << outcome.crashSignal << outcome.systemMessage;
    m_killTimer.stop();
    m_groupPoll.stop();
    m_process->disconnect(this);
    m_control.reset();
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
