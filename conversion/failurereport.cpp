#include "conversion/failurereport.h"

#include "conversion/encodercontract.h"

#ifndef Q_OS_WIN
#include <cstring>
#endif

namespace {
#ifndef Q_OS_WIN
QString signalDescription(int signal)
{
    // Always English, unlike strsignal(), which follows the locale Qt has set.
    if (const char *description = ::sigdescr_np(signal))
        return QString::fromLatin1(description);
    return QStringLiteral("signal %1").arg(signal);
}
#endif
} // namespace

QString failureReason(const RunOutcome &end)
{
    const QString encoder = EncoderContract::fileName();
    switch (end.ending) {
    case RunOutcome::Ending::Crashed:
    case RunOutcome::Ending::KilledAfterGrace:
#ifdef Q_OS_WIN
        return encoder + QStringLiteral(" crashed");
#else
        return encoder + QStringLiteral(" crashed (") + signalDescription(end.crashSignal) + u')';
#endif
    case RunOutcome::Ending::ExitedWithError:
    case RunOutcome::Ending::Succeeded:
        if (!end.reasonLine.isEmpty())
            return end.reasonLine;
        return encoder + QStringLiteral(" ended with exit code ") + QString::number(end.exitCode);
    case RunOutcome::Ending::FailedToStart:
        return end.systemMessage;
    }
    Q_UNREACHABLE();
}

QString noOutputReason()
{
    return EncoderContract::fileName() + QStringLiteral(" wrote no output file");
}

QString cannotReplaceReason(const QString &outputPath, const QString &systemMessage)
{
    return QStringLiteral("Cannot replace ") + outputPath + QStringLiteral(": ") + systemMessage;
}
