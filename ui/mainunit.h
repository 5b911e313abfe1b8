#pragma once

#include "conversion/convertstate.h"
#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "conversion/jobrules.h"
#include "conversion/outputfiles.h"
#include "conversion/progresswatch.h"
#include "ui/sparedescriptors.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QWidget>

#include <memory>
#include <optional>

class JobOnDesktop;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMimeData;
class QStatusBar;
class QTimer;
class TAdvProgressBar;
class TAdvToolButton;
class Dialogs;
class THTMLCheckBox;
class THTMLabel;
class TPanel;

// The converter's one window: the file choice, the Start/Stop button, the progress and the
// status texts, and the conversion job that runs behind them.
class TMainForm final : public QWidget, private ProgressDisplay
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)

public:
    // Without dialogs of its own the window shows the real, modal ones; without a desktop of its
    // own it tells the platform's desktop, which it owns. Given ones outlive the window.
    explicit TMainForm(Dialogs *dialogs = nullptr, JobOnDesktop *desktop = nullptr,
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    static int TimeToSec(const QString &strTime);
    static QString SecToTime(int sec);

    void FormCreate();
    void FormCloseQuery(bool &canClose);
    void SelectInputFileButtonClick();
    void SelectOutputFileButtonClick();
    void SameCheckBoxClick();
    void StartButtonClick();
    void Timer1Timer();
    void AdvToolButton2Click();

    void PrepareToStart();
    void PrepareToStop();

    // The status bar panel's text by index (0 to 2).
    QString statusPanelText(int index) const;

    // The pixel value of a designed length at the screen's density.
    int scaled(int designPixels) const;

    // From the press of Start until the job's final step has run, boxes included.
    bool jobRunning() const { return m_stage != JobStage::None; }

    // The steps of a job between the user's go-ahead and the running encoder, at each of which
    // the program may die; the job announces each as it reaches it.
    // GuardStarting: the guard's process exists and has not yet said that it is ready.
    enum class JobStep { Confirmed, GuardStarting, GuardReady, OldOutputAside, EncoderStarted };
    Q_ENUM(JobStep)

signals:
    // The job's final step has run; the window is idle again.
    void jobEnded();
    void jobStepReached(TMainForm::JobStep step);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The user asked for the window from outside it (a notification clicked).
    void comeToFront();
    void createControls();
    void createStatusBar();
    void placeControls();
    void connectHandlers();
    // The Open or the Save dialog, made when first used.
    QFileDialog &fileDialog(QFileDialog *&dialog, const char *name, bool save,
                            const QString &filter);
    // The designed colours, fonts, decoration, tab order and icon (mainlook.cpp).
    void applyLook();
    QFont designFont(const QString &face, int characterHeight, bool bold = false) const;

    // A file taken as the input, as chosen with the input Browse.
    void takeInputFile(const QString &path);
    bool acceptsDrop(const QMimeData *mime) const;

    // Shows a window of ours over the main one. A modal window stops the mouse and the keyboard
    // but not an assistive tool, whose presses reach the window all the same: while one shows,
    // they do nothing. Showing it takes descriptors (the display's shared memory among them),
    // which the spare ones make room for when the system has none left.
    template <typename Show> auto overWindow(Show show)
    {
        if (m_dialogsShowing++ == 0)
            m_spareDescriptors.giveBack();
        const auto shown = qScopeGuard([this] {
            if (--m_dialogsShowing == 0)
                m_spareDescriptors.retake();
        });
        return show();
    }
    bool dialogShowing() const { return m_dialogsShowing > 0; }
    // An edit's text has changed: during a job it goes back to the job's, whatever set it.
    void keepJobText(QLineEdit *edit, const QString &jobText);

    // The job (mainjob.cpp).
    void ConvertVideo();
    // The job goes on once its guard has said it is ready, or ends when it cannot be.
    void guardStarted(bool ready, const QString &systemMessage);
    // The old output set aside and the new file made, then the encoder started; again from the
    // event loop while a player or a scanner holds the old file.
    void prepareOutput();
    // A Stop or a close before the encoder was started: while the guard is still getting ready,
    // or while the old file is held open elsewhere.
    void stopBeforeEncoder();
    void ExecuteCommandLine(const QString &dir, const QString &exeName, const QStringList &params);
    void encoderRunEnded(const RunOutcome &outcome);
    void guardLost();
    // The job's final step, however the job that locked the window ends.
    void finishJob(const JobRules::FinalReport &reported);
    // The output's files settled, again from the event loop while a file is held open elsewhere,
    // then the report.
    void settleThenReport();
    void endJob();
    void showDialog(const JobRules::Dialog &dialog);
    void report(const JobRules::Report &report);
    void writeStatus(const JobRules::StatusPair &status);

    // ProgressDisplay: the watch shows what it reads here.
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position, int maximum) override;
    void setStatusLabel(const QString &text) override;
    void setStatusPanel(const QString &text) override;

    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs &m_dialogs;
    double m_scale = 1.0;

    TPanel *Panel1 = nullptr;
    TPanel *Panel2 = nullptr;
    TPanel *Panel3 = nullptr;
    THTMLabel *HTMLabel6 = nullptr;
    THTMLabel *HTMLabel2 = nullptr;
    THTMLabel *HTMLabel3 = nullptr;
    THTMLabel *v = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *InputFileEdit = nullptr;
    TAdvToolButton *SelectInputFileButton = nullptr;
    QLabel *LabelOutput = nullptr;
    QLineEdit *OutputFileEdit = nullptr;
    TAdvToolButton *SelectOutputFileButton = nullptr;
    THTMLCheckBox *SameCheckBox = nullptr;
    TAdvToolButton *AdvToolButton2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *StatusLabel = nullptr;
    TAdvProgressBar *ProgressBar = nullptr;
    TAdvToolButton *StartButton = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanels[3] = {};
    QTimer *Timer1 = nullptr;
    // Made on first use (fileDialog()).
    QFileDialog *OpenDlg = nullptr;
    QFileDialog *SaveDlg = nullptr;
    // The file names the two dialogs keep between uses.
    QString m_openDlgFileName;
    QString m_saveDlgFileName;

    ProgressWatch m_watch;
    EncoderRun *m_run = nullptr;
    // The job as the desktop shows it: the task bar or dock, sleep, the end announced.
    JobOnDesktop *m_desktop = nullptr;

    // Where the job is; the one answer to whether a job runs.
    JobStage m_stage = JobStage::None;
    int m_dialogsShowing = 0;
    // The press that stopped the last job, against which later presses tell where they were aimed.
    std::optional<JobRules::StopPress> m_lastStopPress;
    QElapsedTimer m_sinceStopPress;
    // The two edits' texts as the job took them; the edits keep them until the job has ended.
    QString m_jobInputText;
    QString m_jobOutputText;
    // The running job's output, made absolute once when it starts.
    QString m_outputPath;
    // What the running job converts, as its checks found it, and the encoder that converts it.
    JobRules::Checked m_checked;
    QString m_encoderPath;
    // The job's guard, made before anything is set aside or started and released once the job's
    // old output is settled.
    EncoderGuard m_guard;
    // The old output set aside and the new file made for the encoder, settled at the job's end.
    OutputFiles m_outputFiles;
    // Calls prepareOutput() or settleThenReport() again while a file they need is held open.
    QTimer *m_heldRetry = nullptr;
    // The job's report while its files are being settled.
    std::optional<JobRules::FinalReport> m_reported;
    // The guard ended during the job: the job is stopped, and fails.
    bool m_guardLost = false;
    // Given back before a job's final report, whose box needs descriptors of its own even when
    // the job failed for want of them.
    SpareDescriptors m_spareDescriptors;
};
