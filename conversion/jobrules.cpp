#include "conversion/jobrules.h"

#include "conversion/encodercontract.h"
#include "conversion/failurereport.h"
#include "conversion/pathrules.h"
#include "conversion/platform.h"
#include "conversion/timeconversions.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace JobRules {

namespace {
const QString ErrorPanel = QStringLiteral("Status: Error");

Report checkFailure(const QString &dialogText, const QString &statusText)
{
    return {Dialog{Dialog::Kind::Error, {}, dialogText}, {statusText, ErrorPanel}};
}

Report conversionFailure(const QString &reason)
{
    return {Dialog{Dialog::Kind::Error, {}, QStringLiteral("Converting failed\n") + reason},
            {QStringLiteral("Error. Converting failed"), ErrorPanel}};
}
} // namespace

Caption captionAtPress(Caption now, std::optional<quint64> pressTime,
                       const std::optional<StopPress> &lastStop, int doubleClickMs)
{
    if (now == Caption::Stop || !pressTime || !lastStop)
        return now;
    // Both times are the window system's, so their difference holds whatever its clock counts from.
    if (*pressTime <= lastStop->pressTime)
        return Caption::Stop;
    const quint64 sinceStop = *pressTime - lastStop->pressTime;
    const qint64 windDown = lastStop->windDownMs.value_or(std::numeric_limits<qint64>::max());
    // The second press of a double click belongs to the first, whatever the window showed between.
    const qint64 aimedAtStopMs = std::max<qint64>(windDown, doubleClickMs);
    return sinceStop < quint64(aimedAtStopMs) ? Caption::Stop : Caption::Start;
}

Press pressEffect(JobStage stage, TConvertState state, bool dialogShowing, Caption atPress)
{
    // However the press arrives (an assistive tool presses through a modal box as well), it does
    // nothing while a file dialog, the job's checks, its question or its final report are showing.
    if (dialogShowing || stage == JobStage::Checking || stage == JobStage::Reporting)
        return Press::Ignored;
    if (state != csIdle)
        return Press::StopsJob;
    // A press aimed at "Stop" that is handled only once the stopped job is over starts nothing.
    return atPress == Caption::Stop ? Press::Ignored : Press::StartsJob;
}

bool browseAllowed(JobStage stage, bool dialogShowing)
{
    // A file chosen now would name a file that the job under way does not convert.
    return stage == JobStage::None && !dialogShowing;
}

StatusPair starting()
{
    return {QStringLiteral("Start converting..."), QStringLiteral("Status: Start converting...")};
}

StatusPair stopped()
{
    return {QStringLiteral("Converting is stopped by the user"),
            QStringLiteral("Status: Converting is stopped by the user")};
}

Checked check(const QString &inputText, const QString &outputText)
{
    // Both texts get one meaning, against the program's current folder, for every use after this.
    Checked checked;
    checked.inputPath = PathRules::absoluteClean(inputText);
    if (inputText.isEmpty() || !QFileInfo(checked.inputPath).isFile()) {
        checked.failure = checkFailure(QStringLiteral("Please set a valid input file"),
                                       QStringLiteral("Error. Please set a valid input file."));
        return checked;
    }

    const QString outputFolder = PathRules::folderPart(outputText);
    if (outputFolder.isEmpty() || !QFileInfo(PathRules::absoluteClean(outputFolder)).isDir()) {
        checked.failure =
            checkFailure(QStringLiteral("Please set a valid directory to save output file"),
                         QStringLiteral("Error. Please set the directory to save output file."));
        return checked;
    }
    checked.outputPath = PathRules::absoluteClean(PathRules::withAviExtension(outputText));
    // A name the system keeps for a device can hold no file: the encoder would write to the device.
    if (Platform::isReservedName(PathRules::fileNamePart(checked.outputPath))) {
        checked.outputPath.clear();
        checked.failure =
            checkFailure(QStringLiteral("Please set a valid directory to save output file"),
                         QStringLiteral("Error. Please set the directory to save output file."));
        return checked;
    }

    if (PathRules::sameFile(checked.inputPath, checked.outputPath)) {
        checked.failure =
            checkFailure(QStringLiteral("The output file must differ from the input file"),
                         QStringLiteral("Error. The output file must differ from the input file."));
        return checked;
    }

    const QFileInfo existing(checked.outputPath);
    // Any entry at the output path is in the new file's way, a link included, also one that
    // points nowhere: the encoder never writes through it to somewhere else.
    const bool link = existing.isSymLink() || existing.isJunction();
    checked.askBeforeReplacing = link || (existing.exists() && !existing.isDir());
    return checked;
}

QString replaceQuestion(const QString &outputPath)
{
    return QStringLiteral("The output file already exists:\n") + Platform::shownPath(outputPath) +
           QStringLiteral("\nDo you want to replace it?");
}

FinalReport encoderMissing()
{
    const QString name = EncoderContract::fileName();
    FinalReport report;
    // The message goes into boxWhileLocked and dialog stays empty, so it is shown once, before the
    // window is unlocked.
    report.boxWhileLocked = Dialog{Dialog::Kind::Error, {}, QStringLiteral("Can't find ") + name};
    report.status = {QStringLiteral("Error. Can't find ") + name, ErrorPanel};
    report.statusWhileLocked = true;
    report.stopsJob = true;
    report.ending = FinalReport::Ending::NoEncoder;
    return report;
}

FinalReport cannotReplace(const QString &outputPath, const QString &systemMessage, bool replacing)
{
    FinalReport report;
    report.reason = replacing ? cannotReplaceReason(outputPath, systemMessage)
                              : cannotWriteReason(outputPath, systemMessage);
    const Report failure = conversionFailure(report.reason);
    report.dialog = failure.dialog;
    report.status = failure.status;
    report.ending = FinalReport::Ending::Failed;
    return report;
}

bool cutShort(qint64 inputDurationMs, qint64 encodedMs)
{
    if (inputDurationMs < 0 || encodedMs < 0)
        return false;
    // Two seconds, or 2 % of a long input. Valid conversions end within 0.04 s of the announced
    // duration: the recorded ones of every container, and clips with sound longer or shorter
    // than the video, sound or video that starts late, one frame a second, a transport stream
    // that starts at 4.4 s, Opus's priming. An input broken half-way ends far sooner.
    const qint64 tolerance = qMax<qint64>(2000, inputDurationMs / 50);
    return encodedMs + tolerance < inputDurationMs;
}

FinalReport finalReport(TConvertState state, const RunOutcome &outcome, AviProbe::Verdict newFile)
{
    using Verdict = AviProbe::Verdict;
    using Ending = RunOutcome::Ending;
    FinalReport report;
    if (outcome.ending == Ending::FailedToStart && state != csClosing)
        report.boxWhileLocked =
            Dialog{Dialog::Kind::CaptionedBox, QStringLiteral("Could not execute command line"),
                   outcome.systemMessage};
    if (state == csStopped || state == csClosing) {
        report.status = stopped();
        // An encoder ended by force left a file it never finished, whatever it holds.
        report.keepsNewOutput =
            newFile == Verdict::Plays && outcome.ending != Ending::KilledAfterGrace;
        return report;
    }

    const auto failed = [&](const QString &reason) {
        report.reason = reason;
        const Report failure = conversionFailure(reason);
        report.dialog = failure.dialog;
        report.status = failure.status;
        report.ending = FinalReport::Ending::Failed;
    };
    switch (outcome.ending) {
    case Ending::Succeeded:
        if (newFile == Verdict::Empty) {
            // Exit code 0 is no success without a file: the output folder may have gone, or the
            // encoder wrote elsewhere.
            failed(noOutputReason());
            break;
        }
        if (newFile != Verdict::Plays) {
            failed(noPlayableVideoReason());
            break;
        }
        // FFmpeg ends with 0 also when its input broke half-way: it said so, and then it reported
        // how far it got.
        if (cutShort(outcome.inputDurationMs, outcome.encodedMs)) {
            failed(!outcome.reasonLine.isEmpty()
                       ? outcome.reasonLine
                       : inputEndedEarlyReason(outcome.encodedMs, outcome.inputDurationMs));
            break;
        }
        report.dialog =
            Dialog{Dialog::Kind::Information, {}, QStringLiteral("Converting is complete")};
        report.status = {QStringLiteral("Converting is complete"),
                         QStringLiteral("Status: Converting is complete")};
        report.ending = FinalReport::Ending::Complete;
        report.keepsNewOutput = true;
        break;
    case Ending::ExitedWithError:
    case Ending::Crashed:
    case Ending::KilledAfterGrace:
        failed(failureReason(outcome));
        break;
    case Ending::FailedToStart:
        // The run's own box has said why.
        report.status = conversionFailure({}).status;
        report.ending = FinalReport::Ending::Failed;
        report.reason = outcome.systemMessage;
        break;
    }
    return report;
}

FinalReport stoppedBeforeEncoder()
{
    FinalReport report;
    report.status = stopped();
    report.ending = FinalReport::Ending::Stopped;
    return report;
}

FinalReport guardLost()
{
    FinalReport report;
    report.reason = guardLostReason();
    const Report failure = conversionFailure(report.reason);
    report.dialog = failure.dialog;
    report.status = failure.status;
    report.ending = FinalReport::Ending::Failed;
    return report;
}

FinalReport withSettlement(FinalReport report, const QString &note)
{
    if (note.isEmpty())
        return report;
    if (report.dialog)
        report.dialog->text += u'\n' + note;
    else
        report.dialog = Dialog{Dialog::Kind::Error, {}, note};
    report.settlementNote = note;
    return report;
}

} // namespace JobRules
