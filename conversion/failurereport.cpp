/*
 * Puts into words why a conversion failed. failureReason() chooses by how the run ended, while the
 * other functions word failures that their callers have found. No state is kept between calls.
 */
#include "conversion/failurereport.h"

#include "conversion/encodercontract.h"
#include "conversion/platform.h"
#include "conversion/timeconversions.h"

QString failureReason(const RunOutcome &end)
{
    const QString encoder = EncoderContract::fileName();
    switch (end.ending) {
    case RunOutcome::Ending::Crashed:
    // A reason line may be set here too, since EncoderRun fills it in for crashed and killed runs,
    // but it is passed over.
    case RunOutcome::Ending::KilledAfterGrace:
        return encoder + QStringLiteral(" crashed") + Platform::crashDetail(end.crashSignal);
    case RunOutcome::Ending::ExitedWithError:
    // Exit code 0 does not rule out a failure: without a reason line this reads "ended with exit
    // code 0".
    case RunOutcome::Ending::Succeeded:
        if (!end.reasonLine.isEmpty())
            return end.reasonLine;
        return encoder + QStringLiteral(" ended with exit code ") + QString::number(end.exitCode);
    case RunOutcome::Ending::FailedToStart:
        return end.systemMessage;
    }
    // There is no default, so a new ending needs its own case above; reaching this point is
    // undefined behaviour.
    Q_UNREACHABLE();
}

QString noOutputReason()
{
    return EncoderContract::fileName() + QStringLiteral(" wrote no output file");
}

QString noPlayableVideoReason()
{
    return EncoderContract::fileName() + QStringLiteral(" wrote no playable video");
}

QString inputEndedEarlyReason(qint64 encodedMs, qint64 inputDurationMs)
{
    // Part seconds are dropped, not rounded: 59999 ms counts as 59 s.
    const auto time = [](qint64 ms) { return TimeText::fromSeconds(int(ms / 1000)); };
    return QStringLiteral("The input ended early: ") + EncoderContract::fileName() +
           QStringLiteral(" converted ") + time(encodedMs) + QStringLiteral(" of ") +
           time(inputDurationMs);
}

QString cannotReplaceReason(const QString &outputPath, const QString &systemMessage)
{
    return QStringLiteral("Cannot replace ") + Platform::shownPath(outputPath) +
           QStringLiteral(": ") + systemMessage;
}

QString cannotWriteReason(const QString &outputPath, const QString &systemMessage)
{
    return QStringLiteral("Cannot write ") + Platform::shownPath(outputPath) +
           QStringLiteral(": ") + systemMessage;
}

QString guardLostReason()
{
    return QStringLiteral("The encoder's guard ended during the job");
}
