// The conversion job of the main window: from the click on Start to the final report.

#include "conversion/convertstate.h"
#include "conversion/encodercontract.h"
#include "conversion/failurereport.h"
#include "conversion/pathrules.h"
#include "conversion/tickcount.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/components/tadvtoolbutton.h"
#include "ui/components/thtmlcheckbox.h"
#include "ui/dialogs.h"
#include "ui/mainunit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

namespace {
const QColor JobBarColour(255, 179, 102);
// The window's only waits: a short pause around locking and unlocking it.
constexpr unsigned long LockPauseMs = 100;
} // namespace

void TMainForm::StartButtonClick()
{
    // However the press arrives (an assistive tool presses through a modal box as well), it does
    // nothing while the job's checks, its question or its final report are showing.
    if (m_stage == JobStage::Checking || m_stage == JobStage::Reporting)
        return;
    if (ConvertState == csIdle) {
        ConvertVideo();
        return;
    }
    ConvertState = stateAfterStopClick(ConvertState);
    if (m_stage == JobStage::Running)
        m_run->requestStop();
}

void TMainForm::FormCloseQuery(bool &canClose)
{
    ConvertState = csClosing;
    canClose = true;
    if (m_stage == JobStage::Running)
        m_run->requestStop();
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
}

void TMainForm::failCheck(const QString &dialogText, const QString &statusText)
{
    m_dialogs.message(this, TDialogs::Kind::Error, dialogText);
    writeStatus(statusText, QStringLiteral("Status: Error"));
    m_stage = JobStage::None;
}

void TMainForm::showFailure(const QString &reason)
{
    m_dialogs.message(this, TDialogs::Kind::Error, QStringLiteral("Converting failed\n") + reason);
    writeStatus(QStringLiteral("Error. Converting failed"), QStringLiteral("Status: Error"));
}

void TMainForm::ConvertVideo()
{
    m_stage = JobStage::Checking;
    writeStatus(QStringLiteral("Start converting..."),
                QStringLiteral("Status: Start converting..."));

    // Both texts get one meaning, against the program's current folder, for every use below.
    const QString inputText = InputFileEdit->text();
    const QString inputPath = PathRules::absoluteClean(inputText);
    if (inputText.isEmpty() || !QFileInfo(inputPath).isFile()) {
        failCheck(QStringLiteral("Please set a valid input file"),
                  QStringLiteral("Error. Please set a valid input file."));
        return;
    }

    const QString outputText = OutputFileEdit->text();
    const QString outputFolder = PathRules::folderPart(outputText);
    if (outputFolder.isEmpty() || !QFileInfo(PathRules::absoluteClean(outputFolder)).isDir()) {
        failCheck(QStringLiteral("Please set a valid directory to save output file"),
                  QStringLiteral("Error. Please set the directory to save output file."));
        return;
    }
    const QString outputPath = PathRules::absoluteClean(PathRules::withAviExtension(outputText));

    if (PathRules::sameFile(inputPath, outputPath)) {
        failCheck(QStringLiteral("The output file must differ from the input file"),
                  QStringLiteral("Error. The output file must differ from the input file."));
        return;
    }

    const QFileInfo existing(outputPath);
    const bool replaceOutput = existing.exists() && !existing.isDir();
    if (replaceOutput &&
        !m_dialogs.askYesNo(this, QStringLiteral("The output file already exists:\n") + outputPath +
                                      QStringLiteral("\nDo you want to replace it?"))) {
        writeStatus(QStringLiteral("Converting is stopped by the user"),
                    QStringLiteral("Status: Converting is stopped by the user"));
        m_stage = JobStage::None;
        return;
    }
    if (ConvertState != csIdle) {
        // The window was closed while the question was open.
        m_stage = JobStage::None;
        return;
    }

    PrepareToStart();
    ConvertState = csConverting;
    StartTick = GetTickCount();
    Timer1->start();
    m_job = {inputPath, outputPath};
    m_stage = JobStage::Running;

    const QString programFolder = EncoderContract::programFolder();
    const QString encoder = EncoderContract::locate(programFolder);
    if (encoder.isEmpty()) {
        m_stage = JobStage::Reporting;
        const QString name = EncoderContract::fileName();
        m_dialogs.message(this, TDialogs::Kind::Error, QStringLiteral("Can't find ") + name);
        writeStatus(QStringLiteral("Error. Can't find ") + name, QStringLiteral("Status: Error"));
        ConvertState = csStopped;
        PrepareToStop();
        Timer1->stop();
        endJob();
        return;
    }

    // Only now, with the user's consent and an encoder to write the new one, is the old file
    // moved out of the way; it is given up once the new one is being written.
    QString systemMessage;
    if (replaceOutput && !m_oldOutput.setAside(outputPath, systemMessage)) {
        m_stage = JobStage::Reporting;
        PrepareToStop();
        Timer1->stop();
        showFailure(cannotReplaceReason(outputPath, systemMessage));
        endJob();
        return;
    }

    ExecuteCommandLine(programFolder, encoder,
                       EncoderContract::arguments(m_job.inputPath, m_job.outputPath));
}

void TMainForm::ExecuteCommandLine(const QString &dir, const QString &exeName,
                                   const QStringList &params)
{
    m_run->start(exeName, params, dir);
}

void TMainForm::finishJob(const EncoderRun::Outcome &outcome)
{
    m_stage = JobStage::Reporting;
    // The run's own box comes first, while the window is still locked.
    if (outcome.failedToStart && ConvertState != csClosing)
        m_dialogs.messageBox(this, QStringLiteral("Could not execute command line"),
                             outcome.systemMessage);

    // Looked at before the old file may come back to the same place.
    const QFileInfo written(m_job.outputPath);
    const bool wroteOutput = written.isFile() && written.size() > 0;
    m_oldOutput.settle();

    PrepareToStop();
    Timer1->stop();
    if (ConvertState == csConverting && outcome.succeeded && wroteOutput) {
        m_dialogs.message(this, TDialogs::Kind::Information,
                          QStringLiteral("Converting is complete"));
        writeStatus(QStringLiteral("Converting is complete"),
                    QStringLiteral("Status: Converting is complete"));
    } else if (ConvertState == csStopped || ConvertState == csClosing) {
        writeStatus(QStringLiteral("Converting is stopped by the user"),
                    QStringLiteral("Status: Converting is stopped by the user"));
    } else if (outcome.failedToStart) {
        writeStatus(QStringLiteral("Error. Converting failed"), QStringLiteral("Status: Error"));
    } else if (outcome.succeeded) {
        // Exit code 0 is no success without a file: the output folder may have gone, or the
        // encoder wrote elsewhere.
        showFailure(noOutputReason());
    } else {
        showFailure(failureReason({outcome.crashed, outcome.exitCode, outcome.reasonLine}));
    }
    endJob();
}

void TMainForm::endJob()
{
    const bool closing = ConvertState == csClosing;
    ConvertState = csIdle;
    m_job = {};
    m_stage = JobStage::None;
    emit jobEnded();
    if (closing) {
        // The window is already gone; the program ends now that the job has wound down.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        QCoreApplication::quit();
    }
}
