// The conversion job as the window runs it: from the click on Start to the final report. What each
// step concludes is decided by the job's rules; here the window reads its controls, shows what the
// rules say and wires the run.

#include "conversion/convertstate.h"
#include "conversion/encodercontract.h"
#include "conversion/jobrules.h"
#include "conversion/pathrules.h"
#include "conversion/platform.h"
#include "conversion/tickcount.h"
#include "conversion/timeconversions.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/components/tadvtoolbutton.h"
#include "ui/components/thtmlcheckbox.h"
#include "ui/desktop/jobondesktop.h"
#include "ui/dialogs.h"
#include "ui/mainunit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyleHints>
#include <QThread>
#include <QTimer>

namespace {
const QColor JobBarColour(255, 179, 102);
// The window's only waits: a short pause around locking and unlocking it.
constexpr unsigned long LockPauseMs = 100;
} // namespace

void TMainForm::StartButtonClick()
{
    // A press is decided by what the button said when it was made: a second press on "Stop" may
    // be handled only after the stopped job's end, once the button already says "Start".
    const std::optional<quint64> pressTime = StartButton->clickPressTime();
    const auto now = StartButton->text() == QLatin1String("Stop") ? JobRules::Caption::Stop
                                                                  : JobRules::Caption::Start;
    const JobRules::Caption atPress = JobRules::captionAtPress(
        now, pressTime, m_lastStopPress, QGuiApplication::styleHints()->mouseDoubleClickInterval());
    switch (JobRules::pressEffect(m_stage, ConvertState, dialogShowing(), atPress)) {
    case JobRules::Press::Ignored:
        return;
    case JobRules::Press::StartsJob:
        ConvertVideo();
        return;
    case JobRules::Press::StopsJob:
        ConvertState = stateAfterStopClick(ConvertState);
        if (m_stage == JobStage::Running) {
            if (pressTime && !m_lastStopPress) {
                m_lastStopPress = JobRules::StopPress{*pressTime, std::nullopt};
                m_sinceStopPress.start();
            }
            stopBeforeEncoder();
            m_run->requestStop();
        }
        return;
    }
}

void TMainForm::FormCloseQuery(bool &canClose)
{
    ConvertState = csClosing;
    canClose = true;
    if (m_stage == JobStage::Running) {
        stopBeforeEncoder();
        m_run->requestStop();
    }
}

void TMainForm::PrepareToStart()
{
    ProgressBar->setPosition(0);
    ProgressBar->setLevel0Colors(JobBarColour, JobBarColour);
    InputFileEdit->setEnabled(false);
    SelectInputFileButton->setEnabled(false);
    SameCheckBox->setEnabled(false);
    OutputFileEdit->setEnabled(false);
    SelectOutputFileButton->setEnabled(false);
    StartButton->setText(QStringLiteral("Stop"));
    m_lastStopPress.reset();
    QThread::msleep(LockPauseMs);
}

void TMainForm::PrepareToStop()
{
    QThread::msleep(LockPauseMs);
    InputFileEdit->setEnabled(true);
    SelectInputFileButton->setEnabled(true);
    SameCheckBox->setEnabled(true);
    const bool ownOutput = !SameCheckBox->isChecked();
    OutputFileEdit->setEnabled(ownOutput);
    SelectOutputFileButton->setEnabled(ownOutput);
    StartButton->setText(QStringLiteral("Start"));
    if (m_lastStopPress && !m_lastStopPress->windDownMs)
        m_lastStopPress->windDownMs = m_sinceStopPress.elapsed();
}

void TMainForm::ConvertVideo()
{
    m_stage = JobStage::Checking;
    m_jobInputText = InputFileEdit->text();
    m_jobOutputText = OutputFileEdit->text();
    writeStatus(JobRules::starting());

    const JobRules::Checked checked = JobRules::check(m_jobInputText, m_jobOutputText);
    if (checked.failure) {
        report(*checked.failure);
        m_stage = JobStage::None;
        return;
    }
    if (checked.askBeforeReplacing && !overWindow([&] {
            return m_dialogs.askYesNo(this, JobRules::replaceQuestion(checked.outputPath));
        })) {
        writeStatus(JobRules::stopped());
        m_stage = JobStage::None;
        return;
    }
    if (ConvertState != csIdle) {
        // The window was closed while the question was open.
        m_stage = JobStage::None;
        return;
    }
    emit jobStepReached(JobStep::Confirmed);

    PrepareToStart();
    ConvertState = csConverting;
    StartTick = TickCount::now();
    Timer1->start();
    m_stage = JobStage::Running;
    m_outputPath = checked.outputPath;

    const QString encoder = EncoderContract::locate(EncoderContract::programFolder());
    if (encoder.isEmpty()) {
        finishJob(JobRules::encoderMissing());
        return;
    }

    // No job runs without its guard, and nothing is renamed or started before it is ready: a
    // guard that cannot be made is a start that failed. The window goes on handling its events
    // (a Stop, a close, a repaint) while the guard gets ready.
    m_guardLost = false;
    m_checked = checked;
    m_encoderPath = encoder;
    m_guard.start(EncoderRun::StopGraceMs, [this](bool ready, const QString &systemMessage) {
        guardStarted(ready, systemMessage);
    });
    if (m_guard.isStarting() && m_guard.processId() != 0)
        emit jobStepReached(JobStep::GuardStarting);
}

void TMainForm::guardStarted(bool ready, const QString &systemMessage)
{
    if (!ready) {
        finishJob(JobRules::finalReport(ConvertState, RunOutcome::notStarted(systemMessage),
                                        AviProbe::Verdict::Empty));
        return;
    }
    m_guard.onLost([this] { guardLost(); });
    emit jobStepReached(JobStep::GuardReady);
    prepareOutput();
}

void TMainForm::prepareOutput()
{
    // Only now, with the user's consent, an encoder to write the new file and a guard to put the
    // old one back should the program die, is the old file moved out of the way, and the new one
    // made in its place for the encoder to write into.
    QString setAsideMessage;
    switch (m_outputFiles.prepare(m_checked.outputPath, m_checked.askBeforeReplacing, m_guard,
                                  setAsideMessage)) {
    case OutputFiles::Prepared::Ready:
        break;
    case OutputFiles::Prepared::Held:
        // A player or a scanner holds the old file for now: the window goes on with its events
        // and tries again in a moment.
        m_heldRetry->start();
        return;
    case OutputFiles::Prepared::Failed:
        finishJob(JobRules::cannotReplace(m_checked.outputPath, setAsideMessage,
                                          m_checked.askBeforeReplacing));
        return;
    }
    emit jobStepReached(JobStep::OldOutputAside);

    ExecuteCommandLine(
        EncoderContract::programFolder(), m_encoderPath,
        EncoderContract::arguments(m_checked.inputPath, m_outputFiles.encoderPath()));
    if (m_run->isRunning()) {
        emit jobStepReached(JobStep::EncoderStarted);
        m_desktop->encoderStarted(Platform::shownPath(m_checked.inputPath));
    }
}

void TMainForm::stopBeforeEncoder()
{
    const bool guardStarting = m_guard.isStarting();
    const bool outputHeld = m_heldRetry->isActive() && !m_reported;
    if (!guardStarting && !outputHeld)
        return;
    // Nothing is renamed or started yet: the job ends stopped, from the event loop as a run's end
    // would, once the press or the close has been handled.
    m_heldRetry->stop();
    if (guardStarting)
        m_guard.release();
    QTimer::singleShot(0, this, [this] { finishJob(JobRules::stoppedBeforeEncoder()); });
}

void TMainForm::ExecuteCommandLine(const QString &dir, const QString &exeName,
                                   const QStringList &params)
{
    m_run->start(exeName, params, dir, m_guard, m_outputFiles.inheritedDescriptor());
}

void TMainForm::guardLost()
{
    // The encoder must not run on without the guard that finishes its promises should the
    // program die: the job is stopped as a Stop would stop it.
    if (m_stage != JobStage::Running)
        return;
    m_guardLost = true;
    if (m_run->isRunning())
        m_run->requestStop();
}

void TMainForm::encoderRunEnded(const RunOutcome &outcome)
{
    RunOutcome ended = outcome;
    // FFmpeg names the file it writes as it was told it; the user knows it by its path.
    const QString written = Platform::shownPath(m_outputFiles.encoderPath());
    const QString shown = Platform::shownPath(m_outputPath);
    if (!written.isEmpty() && written != shown)
        ended.reasonLine.replace(written, shown);
    if (m_guardLost) {
        finishJob(JobRules::guardLost());
        return;
    }
    // Looked at through the program's own hold on the new file, before the old file may come
    // back to the same place.
    finishJob(JobRules::finalReport(ConvertState, ended, m_outputFiles.newFile()));
}

void TMainForm::finishJob(const JobRules::FinalReport &reported)
{
    m_stage = JobStage::Reporting;
    m_reported = reported;
    settleThenReport();
}

void TMainForm::settleThenReport()
{
    // Before any box, which may stay open for long: the old file is back, or gone for the new,
    // and only then may the guard go; the machine may sleep again, the entry's bar goes, and a
    // user elsewhere hears of the end. Where the files could not be settled as promised, the
    // report says so and where they are.
    const OutputFiles::Settled settled = m_outputFiles.settle(m_reported->keepsNewOutput);
    if (settled.held) {
        // A player or a scanner holds a file for now: the window goes on with its events.
        m_heldRetry->start();
        return;
    }
    const JobRules::FinalReport final = JobRules::withSettlement(*m_reported, settled.note);
    m_reported.reset();
    m_guard.release();
    // Seen or not, as the window stands now: a user elsewhere hears of the end.
    m_desktop->jobEnded(
        {final, Platform::shownPath(m_outputPath), isVisible() && !isActiveWindow()});

    if (final.boxWhileLocked)
        showDialog(*final.boxWhileLocked);
    if (final.statusWhileLocked)
        writeStatus(final.status);
    // A close that came while the box showed still ends the program after this job.
    if (final.stopsJob && ConvertState != csClosing)
        ConvertState = csStopped;
    PrepareToStop();
    Timer1->stop();
    if (final.dialog)
        showDialog(*final.dialog);
    if (!final.statusWhileLocked)
        writeStatus(final.status);
    endJob();
}

void TMainForm::endJob()
{
    const bool closing = ConvertState == csClosing;
    ConvertState = csIdle;
    m_outputPath.clear();
    m_stage = JobStage::None;
    m_jobInputText.clear();
    m_jobOutputText.clear();
    emit jobEnded();
    if (closing) {
        // The window is already gone; the program ends now that the job has wound down.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        QCoreApplication::quit();
    }
}

void TMainForm::showDialog(const JobRules::Dialog &dialog)
{
    overWindow([&] {
        switch (dialog.kind) {
        case JobRules::Dialog::Kind::Error:
            m_dialogs.message(this, Dialogs::Kind::Error, dialog.text);
            return;
        case JobRules::Dialog::Kind::Information:
            m_dialogs.message(this, Dialogs::Kind::Information, dialog.text);
            return;
        case JobRules::Dialog::Kind::CaptionedBox:
            m_dialogs.messageBox(this, dialog.caption, dialog.text);
            return;
        }
    });
}

void TMainForm::report(const JobRules::Report &report)
{
    if (report.dialog)
        showDialog(*report.dialog);
    writeStatus(report.status);
}

void TMainForm::writeStatus(const JobRules::StatusPair &status)
{
    StatusLabel->setText(status.label);
    StatusPanels[2]->setText(status.panel);
}

void TMainForm::keepJobText(QLineEdit *edit, const QString &jobText)
{
    // Locked edits are no protection: an assistive tool sets the text of a disabled, read-only
    // or validated edit all the same, and the window would name a file the job does not convert.
    if (m_stage != JobStage::None && edit->text() != jobText)
        edit->setText(jobText);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    if (m_stage == JobStage::Running || m_stage == JobStage::Reporting) {
        // The job winds down first; the program ends after its final step.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    event->accept();
}

void TMainForm::Timer1Timer()
{
    StatusPanels[1]->setText(MSecToTime(TickCount::now() - StartTick));
}

void TMainForm::setProgressMaximum(int maximum)
{
    ProgressBar->setMax(maximum);
}

void TMainForm::setProgressPosition(int position, int maximum)
{
    ProgressBar->setPosition(position);
    m_desktop->showProgress(position, maximum);
}

void TMainForm::setStatusLabel(const QString &text)
{
    StatusLabel->setText(text);
}

void TMainForm::setStatusPanel(const QString &text)
{
    StatusPanels[2]->setText(text);
}
