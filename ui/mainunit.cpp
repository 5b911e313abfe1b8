#include "ui/mainunit.h"

#include "buildconfig.h"

#include "conversion/convertstate.h"
#include "conversion/filefilter.h"
#include "conversion/pathrules.h"
#include "conversion/platform.h"
#include "conversion/timeconversions.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/components/tadvtoolbutton.h"
#include "ui/components/thtmlabel.h"
#include "ui/components/thtmlcheckbox.h"
#include "ui/components/tpanel.h"
#include "ui/components/tstatusbar.h"
#include "ui/desktop/jobondesktop.h"
#include "ui/dialogs.h"
#include "ui/filedrop.h"
#include "ui/sharedsettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {
const QString OpenFilter =
    QStringLiteral("Video File |*.flv;*.avi;*.mp4;*.mpg;*.mkv;*.webm;| All Files | *.*");
const QString SaveFilter = QStringLiteral("AVI File|*.avi");

// The window was designed at this density; its pixels are scaled to the screen's.
constexpr double DesignDpi = 120.0;

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

TMainForm::TMainForm(Dialogs *dialogs, JobOnDesktop *desktop, QWidget *parent)
    : QWidget(parent), m_ownDialogs(dialogs ? nullptr : std::make_unique<ModalDialogs>()),
      m_dialogs(dialogs ? *dialogs : *m_ownDialogs), m_watch(*this)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral(VANTREL_PRODUCT_NAME));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_scale = screen->logicalDotsPerInch() / DesignDpi;

    createControls();
    createStatusBar();
    placeControls();
    applyLook();
    connectHandlers();

    m_run = new EncoderRun(m_watch, this);
    connect(m_run, &EncoderRun::finished, this, &TMainForm::encoderRunEnded);
    m_desktop = desktop ? desktop : JobOnDesktop::create(QStringLiteral(VANTREL_APP_ID), this);
    connect(m_desktop, &JobOnDesktop::windowWanted, this, &TMainForm::comeToFront);
    connect(m_desktop, &JobOnDesktop::attentionWanted, this, [this] { QApplication::alert(this); });

    FormCreate();
}

TMainForm::~TMainForm()
{
    // A window that goes in the middle of a job stops its encoder first, as a Stop would; the old
    // output is settled and the guard released after that.
    delete m_run;
    // A file dialog writes Qt's shared settings as it goes.
    const SharedSettingsOutOfReach outOfReach;
    delete std::exchange(OpenDlg, nullptr);
    delete std::exchange(SaveDlg, nullptr);
}

int TMainForm::TimeToSec(const QString &strTime)
{
    // An unreadable field counts as no time at all.
    return TimeText::toSeconds(strTime).value_or(0);
}

QString TMainForm::SecToTime(int sec)
{
    return TimeText::fromSeconds(sec);
}

int TMainForm::scaled(int designPixels) const
{
    return qRound(designPixels * m_scale);
}

void TMainForm::createControls()
{
    Panel1 = named(new TPanel(this), "Panel1");
    Panel3 = named(new TPanel(this), "Panel3");
    Panel2 = named(new TPanel(this), "Panel2");
    Panel1->setBevels(Bevel::Raised, Bevel::Lowered);
    Panel3->setBevels(Bevel::Raised, Bevel::Lowered);

    HTMLabel3 = named(new THTMLabel(Panel3), "HTMLabel3");
    Label4 = named(new QLabel(QStringLiteral("Status:"), Panel3), "Label4");
    StatusLabel = named(new QLabel(QStringLiteral("Waiting"), Panel3), "StatusLabel");

    v = named(new THTMLabel(Panel2), "v");
    ProgressBar = named(new TAdvProgressBar(Panel2), "ProgressBar");
    StartButton = named(new TAdvToolButton(Panel2), "StartButton");
    StartButton->setText(QStringLiteral("Start"));

    HTMLabel6 = named(new THTMLabel(Panel1), "HTMLabel6");
    HTMLabel2 = named(new THTMLabel(Panel1), "HTMLabel2");
    Label1 = named(new QLabel(QStringLiteral("Input Video:"), Panel1), "Label1");
    InputFileEdit = named(new QLineEdit(Panel1), "InputFileEdit");
    SelectInputFileButton = named(new TAdvToolButton(Panel1), "SelectInputFileButton");
    SelectInputFileButton->setText(QStringLiteral("Browse"));
    LabelOutput = named(new QLabel(QStringLiteral("Output AVI video:"), Panel1), "LabelOutput");
    LabelOutput->setEnabled(false);
    OutputFileEdit = named(new QLineEdit(Panel1), "OutputFileEdit");
    OutputFileEdit->setEnabled(false);
    SelectOutputFileButton = named(new TAdvToolButton(Panel1), "SelectOutputFileButton");
    SelectOutputFileButton->setText(QStringLiteral("Browse"));
    SelectOutputFileButton->setEnabled(false);
    SameCheckBox = named(new THTMLCheckBox(Panel1), "SameCheckBox");
    SameCheckBox->setText(QStringLiteral("Save output AVI file into the same folder"));
    SameCheckBox->setChecked(true);
    AdvToolButton2 = named(new TAdvToolButton(Panel1), "AdvToolButton2");
    AdvToolButton2->setText(QStringLiteral("Update"));

    // A file dropped anywhere, the edits included, is taken as the input file, never as text.
    setAcceptDrops(true);
    InputFileEdit->setAcceptDrops(false);
    OutputFileEdit->setAcceptDrops(false);

    // Screen readers name the edits after the labels that caption them.
    Label1->setBuddy(InputFileEdit);
    LabelOutput->setBuddy(OutputFileEdit);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    // A coarse timer may fire early and show the same second twice.
    Timer1->setTimerType(Qt::PreciseTimer);
}

// Each file dialog is made when first used and then kept: a dialog brings a file-system model
// with a thread of its own, which a window that is never asked for a file should not pay for.
QFileDialog &TMainForm::fileDialog(QFileDialog *&dialog, const char *name, bool save,
                                   const QString &filter)
{
    if (!dialog) {
        // A file dialog reads Qt's shared settings as it is made.
        const SharedSettingsOutOfReach outOfReach;
        dialog = named(new QFileDialog(this), name);
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog->setNameFilters(toQtNameFilters(filter));
        // The job asks once, at Start, before anything is replaced.
        if (save)
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    return *dialog;
}

void TMainForm::createStatusBar()
{
    auto *bar = named(new TStatusBar(this), "StatusBar");
    StatusBar = bar;
    const struct {
        const char *text;
        int width;
        Qt::Alignment alignment;
    } panels[] = {{" Version: " VANTREL_VERSION, 100, Qt::AlignLeft},
                  {"00:00:00", 80, Qt::AlignHCenter},
                  {" Status: Waiting", 500, Qt::AlignLeft}};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(QString::fromLatin1(panels[i].text), StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(scaled(panels[i].width));
        panel->setAlignment(panels[i].alignment | Qt::AlignVCenter);
        bar->addPanel(panel);
        StatusPanels[i] = panel;
    }
}

void TMainForm::connectHandlers()
{
    connect(SelectInputFileButton, &QAbstractButton::clicked, this,
            &TMainForm::SelectInputFileButtonClick);
    connect(SelectOutputFileButton, &QAbstractButton::clicked, this,
            &TMainForm::SelectOutputFileButtonClick);
    connect(SameCheckBox, &QAbstractButton::clicked, this, &TMainForm::SameCheckBoxClick);
    connect(StartButton, &QAbstractButton::clicked, this, &TMainForm::StartButtonClick);
    connect(AdvToolButton2, &QAbstractButton::clicked, this, &TMainForm::AdvToolButton2Click);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    m_heldRetry = new QTimer(this);
    m_heldRetry->setSingleShot(true);
    m_heldRetry->setInterval(OutputFiles::HeldRetryGapMs);
    connect(m_heldRetry, &QTimer::timeout, this, [this] {
        if (m_reported)
            settleThenReport();
        else
            prepareOutput();
    });
    connect(InputFileEdit, &QLineEdit::textChanged, this,
            [this] { keepJobText(InputFileEdit, m_jobInputText); });
    connect(OutputFileEdit, &QLineEdit::textChanged, this,
            [this] { keepJobText(OutputFileEdit, m_jobOutputText); });
}

void TMainForm::FormCreate()
{
    ConvertState = csIdle;
}

void TMainForm::SelectInputFileButtonClick()
{
    if (!JobRules::browseAllowed(m_stage, dialogShowing()))
        return;
    QString chosen = m_openDlgFileName;
    if (overWindow([&] {
            return m_dialogs.execute(fileDialog(OpenDlg, "OpenDlg", false, OpenFilter), chosen);
        }))
        takeInputFile(chosen);
}

void TMainForm::takeInputFile(const QString &path)
{
    const QString shown = Platform::shownPath(path);
    m_openDlgFileName = shown;
    InputFileEdit->setText(shown);
    if (SameCheckBox->isChecked())
        OutputFileEdit->setText(PathRules::withAviExtension(shown));
}

bool TMainForm::acceptsDrop(const QMimeData *mime) const
{
    // The paths of a running job are locked like the controls that hold them, and a file dialog
    // showing over the window has the choice.
    return ConvertState == csIdle && m_stage == JobStage::None && !dialogShowing() &&
           !droppedFile(mime).isEmpty();
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    takeInputFile(droppedFile(event->mimeData()));
    event->acceptProposedAction();
}

void TMainForm::SelectOutputFileButtonClick()
{
    if (!JobRules::browseAllowed(m_stage, dialogShowing()))
        return;
    const QString inputName = PathRules::fileNamePart(InputFileEdit->text());
    if (!inputName.isEmpty())
        m_saveDlgFileName = PathRules::withAviExtension(inputName);
    if (overWindow([&] {
            return m_dialogs.execute(fileDialog(SaveDlg, "SaveDlg", true, SaveFilter),
                                     m_saveDlgFileName);
        })) {
        m_saveDlgFileName = Platform::shownPath(m_saveDlgFileName);
        OutputFileEdit->setText(m_saveDlgFileName);
    }
}

void TMainForm::SameCheckBoxClick()
{
    const bool ownOutput = !SameCheckBox->isChecked();
    OutputFileEdit->setEnabled(ownOutput);
    SelectOutputFileButton->setEnabled(ownOutput);
    LabelOutput->setEnabled(ownOutput);
}

void TMainForm::comeToFront()
{
    // A closed window stays closed: the program is on its way out.
    if (!isVisible())
        return;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TMainForm::AdvToolButton2Click()
{
    // A desktop that cannot open the page shows its own complaint, if any; the program says
    // nothing.
    QDesktopServices::openUrl(QUrl(QStringLiteral(VANTREL_WEB_PAGE)));
}

QString TMainForm::statusPanelText(int index) const
{
    return StatusPanels[index]->text();
}
