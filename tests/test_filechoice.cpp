// The window as it starts, and the choice of input and output files.

#include "conversion/convertstate.h"
#include "conversion/platform.h"
#include "support/processes.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {
// The threads of this process; none where the system does not list them.
qsizetype threadCount()
{
    // Counts are only compared with one another, so where the system lists no threads both sides
    // are equally empty and the comparison in idleWindowHoldsNoDialogOrThread still holds.
    return TestSupport::threadCount(QCoreApplication::applicationPid());
}
} // namespace

// Each test builds its own WindowFixture, so edits, the box and the dialogs start fresh for every
// data row. The fixture's driver works the controls, while its scripted dialogs answer the file
// dialogs and record what each one showed.
class TestFileChoice : public QObject
{
    Q_OBJECT

private slots:
    void initialControls_data();
    void initialControls();
    void initialWindow();
    void idleWindowHoldsNoDialogOrThread();
    void dialogsAndFilters();
    void inputBrowse_data();
    void inputBrowse();
    void browseCancelChangesNothing_data();
    void browseCancelChangesNothing();
    void typedInputLeavesOutputAlone();
    void outputBrowsePresets();
    void sameFolderBoxTogglesOutputControls();
};

// Each row gives an object name, the text it shows and whether it is enabled, all read from a
// window nobody has touched yet.
void TestFileChoice::initialControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Label4") << "Label4"
                            << "Status:" << true;
    QTest::newRow("StatusLabel") << "StatusLabel"
                                 << "Waiting" << true;
    QTest::newRow("StartButton") << "StartButton"
                                 << "Start" << true;
    QTest::newRow("Label1") << "Label1"
                            << "Input Video:" << true;
    QTest::newRow("InputFileEdit") << "InputFileEdit"
                                   << "" << true;
    QTest::newRow("SelectInputFileButton") << "SelectInputFileButton"
                                           << "Browse" << true;
    // The output label, edit and Browse button start disabled because the same-folder box starts
    // checked; sameFolderBoxTogglesOutputControls covers the change.
    QTest::newRow("LabelOutput") << "LabelOutput"
                                 << "Output AVI video:" << false;
    QTest::newRow("OutputFileEdit") << "OutputFileEdit"
                                    << "" << false;
    QTest::newRow("SelectOutputFileButton") << "SelectOutputFileButton"
                                            << "Browse" << false;
    QTest::newRow("SameCheckBox") << "SameCheckBox"
                                  << "Save output AVI file into the same folder" << true;
    QTest::newRow("AdvToolButton2") << "AdvToolButton2"
                                    << "Update" << true;
    // The leading space in panels 0 and 2 is part of the expected text, as the comparison is
    // exact.
    QTest::newRow("status panel 0") << "StatusPanel0"
                                    << " Version: 1.0" << true;
    QTest::newRow("status panel 1") << "StatusPanel1"
                                    << "00:00:00" << true;
    QTest::newRow("status panel 2") << "StatusPanel2"
                                    << " Status: Waiting" << true;
}

void TestFileChoice::initialControls()
{
    QFETCH(QString, name);
    WindowFixture w;
    // The search goes through all descendants by object name, so a renamed control stops the row
    // at the check below instead of dereferencing null.
    QWidget *control = w.form.findChild<QWidget *>(name);
    QVERIFY(control);
    // Stays empty for a control that is none of the three kinds, so a row expecting text fails
    // then. The check box is read through the button branch, since QCheckBox is a QAbstractButton.
    QString text;
    if (auto *label = qobject_cast<QLabel *>(control))
        text = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        text = edit->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        text = button->text();
    QTEST(text, "text");
    QTEST(control->isEnabled(), "enabled");
}

void TestFileChoice::initialWindow()
{
    // Starts from a state other than the expected one. The variable outlives each window, so
    // csIdle left by an earlier test would otherwise let the check pass without the window setting
    // anything.
    ConvertState = csStopped;
    WindowFixture w;
    QCOMPARE(ConvertState, csIdle); // set when the window is created
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Vantrel AVI Converter"));
    QVERIFY(w.driver.sameCheckBox()->isChecked());
    TAdvProgressBar *bar = w.driver.progressBar();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->position(), 0);
    // The timer exists from the start with its one-second interval set, but must not tick while
    // the window is idle.
    auto *timer = w.form.findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // Screen readers name the edits after their captions.
    QCOMPARE(w.driver.control<QLabel>("Label1")->buddy(), w.driver.inputEdit());
    QCOMPARE(w.driver.control<QLabel>("LabelOutput")->buddy(), w.driver.outputEdit());
}

void TestFileChoice::idleWindowHoldsNoDialogOrThread()
{
    // What the platform starts for any window shown (wine: a thread of its own) is not the
    // window's.
    QWidget plain;
    // A bare window is shown first so that threads the platform starts for it are already in the
    // baseline. Without it they would be counted against the form.
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QCoreApplication::processEvents();
    // Taken only after the plain window is exposed and its pending events are handled; an earlier
    // count could miss a thread still being started.
    const qsizetype threadsBefore = threadCount();
    WindowFixture w;
    QVERIFY(w.show());
    QCoreApplication::processEvents();
    // A file dialog brings a file-system model whose gatherer is a thread of its own.
    QVERIFY(w.form.findChildren<QFileDialog *>().isEmpty());
    QCOMPARE(threadCount(), threadsBefore);

    // Each Browse makes its own dialog when it is first clicked.
    w.driver.click("SelectInputFileButton");
    // The dialog is a child of the form and stays one after it closes, which is why the count
    // below rises to two rather than staying at one.
    QCOMPARE(w.form.findChildren<QFileDialog *>().size(), 1);
    // Unchecks the box, as the output Browse is disabled until then.
    w.driver.click("SameCheckBox");
    w.driver.click("SelectOutputFileButton");
    QCOMPARE(w.form.findChildren<QFileDialog *>().size(), 2);
}

void TestFileChoice::dialogsAndFilters()
{
    WindowFixture w;
    // The clicks run input, output, input, so the records hold the open dialog at 0, the save
    // dialog at 1 and the open dialog again at 2.
    w.driver.click("SameCheckBox");
    w.driver.click("SelectInputFileButton");
    w.driver.click("SelectOutputFileButton");
    w.driver.click("SelectInputFileButton");
    const auto shown = w.dialogs.shownOfType(ScriptedDialogs::Type::FileDialog);
    // Checked before the indexing below, which would run past the end of the list if a click had
    // shown no dialog.
    QCOMPARE(shown.size(), 3);
    QFileDialog *open = shown[0].dialog;
    QFileDialog *save = shown[1].dialog;
    QCOMPARE(shown[2].dialog, open); // the same dialog for the window's lifetime
    QCOMPARE(open->parent(), &w.form);
    QCOMPARE(open->objectName(), QStringLiteral("OpenDlg"));
    QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open->fileMode(), QFileDialog::ExistingFile);
    // The "all files" pattern goes through Platform because it differs by system, while the video
    // patterns are the same everywhere.
    QCOMPARE(
        open->nameFilters(),
        (QStringList{QStringLiteral("Video File (*.flv *.avi *.mp4 *.mpg *.mkv *.webm)"),
                     "All Files (" + Platform::nativeFilterPattern(QStringLiteral("*.*")) + u')'}));
    QCOMPARE(save->parent(), &w.form);
    QCOMPARE(save->objectName(), QStringLiteral("SaveDlg"));
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(save->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(save->nameFilters(), QStringList{QStringLiteral("AVI File (*.avi)")});
    // With this option the dialog itself does not ask about an existing file.
    QVERIFY(save->testOption(QFileDialog::DontConfirmOverwrite));
    // With no default suffix the dialog returns a name as it was given; outputBrowsePresets relies
    // on this when "/out/chosen" comes back without an extension.
    QVERIFY(save->defaultSuffix().isEmpty());
}

void TestFileChoice::inputBrowse_data()
{
    QTest::addColumn<bool>("boxChecked");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expectedOutput");
    // Only the last extension is replaced: "clip.final.mp4" becomes "clip.final.avi", not
    // "clip.avi".
    QTest::newRow("box checked") << true << "/videos/clip.final.mp4"
                                 << "/videos/clip.final.avi";
    // The derived output is then the same path as the input; Browse fills it in without choosing
    // another name.
    QTest::newRow("box checked, input already avi") << true << "/videos/clip.avi"
                                                    << "/videos/clip.avi";
    QTest::newRow("box unchecked leaves the output") << false << "/videos/clip.mp4"
                                                     << "/kept/out.avi";
}

void TestFileChoice::inputBrowse()
{
    QFETCH(bool, boxChecked);
    QFETCH(QString, chosen);
    WindowFixture w;
    if (!boxChecked) {
        w.driver.click("SameCheckBox");
        w.driver.outputEdit()->setText(QStringLiteral("/kept/out.avi"));
    }
    // The answer has to be set before the click, since the click is what opens the dialog that
    // uses it.
    w.dialogs.answerNextFileDialog(chosen);
    w.driver.click("SelectInputFileButton");
    // Written as the platform writes paths; a typed output stays as typed.
    QCOMPARE(w.driver.inputEdit()->text(), Platform::shownPath(chosen));
    QFETCH(QString, expectedOutput);
    // With the box checked the output is derived from the input and so takes the platform's form;
    // unchecked, the edit must still hold exactly what was set above.
    QCOMPARE(w.driver.outputEdit()->text(),
             boxChecked ? Platform::shownPath(expectedOutput) : expectedOutput);

    // The dialog opens on the file last chosen.
    w.driver.click("SelectInputFileButton");
    QCOMPARE(w.dialogs.shown().last().text, Platform::shownPath(chosen));
}

void TestFileChoice::browseCancelChangesNothing_data()
{
    // Control names are kept as QByteArray because the driver takes C strings, which constData()
    // gives directly.
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<bool>("ownOutput"); // the same-folder box unchecked first
    QTest::addColumn<QString>("text");
    QTest::newRow("input Browse") << QByteArray("SelectInputFileButton")
                                  << QByteArray("InputFileEdit") << false << "/typed/in.mp4";
    QTest::newRow("output Browse") << QByteArray("SelectOutputFileButton")
                                   << QByteArray("OutputFileEdit") << true << "/typed/out.avi";
}

void TestFileChoice::browseCancelChangesNothing()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, edit);
    QFETCH(bool, ownOutput);
    QFETCH(QString, text);
    WindowFixture w;
    // The output row needs its edit and Browse button enabled before either is used.
    if (ownOutput)
        w.driver.click("SameCheckBox");
    auto *typed = w.driver.control<QLineEdit>(edit.constData());
    typed->setText(text);
    // An empty optional stands for the user cancelling, as opposed to a path being chosen.
    w.dialogs.answerNextFileDialog(std::nullopt);
    w.driver.click(button.constData());
    QCOMPARE(typed->text(), text);
    // A cancelled input Browse fills in no output either.
    if (!ownOutput)
        QVERIFY(w.driver.outputEdit()->text().isEmpty());
}

void TestFileChoice::typedInputLeavesOutputAlone()
{
    WindowFixture w;
    // Real key events are used because setText() does not emit textEdited, so a handler for typing
    // would go unnoticed. The box is still checked here, which shows that typing alone derives no
    // output, unlike Browse.
    QTest::keyClicks(w.driver.inputEdit(), QStringLiteral("/videos/typed.mp4"));
    QVERIFY(w.driver.outputEdit()->text().isEmpty());
}

void TestFileChoice::outputBrowsePresets()
{
    // All steps share one window because each depends on the name the save dialog kept from the
    // step before.
    WindowFixture w;
    w.driver.click("SameCheckBox");

    // Empty input: the dialog keeps its own name, empty at its first use.
    w.driver.click("SelectOutputFileButton");
    QCOMPARE(w.dialogs.shown().last().text, QString());
    w.dialogs.answerNextFileDialog(QStringLiteral("/out/chosen"));
    w.driver.click("SelectOutputFileButton");
    // As returned, written as the platform writes paths.
    const QString chosen = Platform::shownPath(QStringLiteral("/out/chosen"));
    // No ".avi" is added to the chosen name, even though the filter lists only that pattern.
    QCOMPARE(w.driver.outputEdit()->text(), chosen);
    w.driver.click("SelectOutputFileButton");
    QCOMPARE(w.dialogs.shown().last().text, chosen);

    // With an input, a bare name with the avi extension.
    w.driver.inputEdit()->setText(QStringLiteral("/d/a/movie.mkv"));
    // The preset drops the folder and swaps the extension, so "/d/a/movie.mkv" offers "movie.avi"
    // and replaces the earlier "/out/chosen".
    w.driver.click("SelectOutputFileButton");
    QCOMPARE(w.dialogs.shown().last().text, QStringLiteral("movie.avi"));
    // Emptied again: the name last preset stays.
    w.driver.inputEdit()->clear();
    // An empty input presets nothing, so the dialog offers its last name, "movie.avi", and not the
    // path still in the output edit.
    w.driver.click("SelectOutputFileButton");
    QCOMPARE(w.dialogs.shown().last().text, QStringLiteral("movie.avi"));
}

void TestFileChoice::sameFolderBoxTogglesOutputControls()
{
    WindowFixture w;
    // Returns true only if all three controls are in the given state, so one that lags behind the
    // others fails the check.
    const auto outputControlsEnabled = [&w](bool enabled) {
        for (const char *name : {"OutputFileEdit", "SelectOutputFileButton", "LabelOutput"})
            if (w.driver.control(name)->isEnabled() != enabled)
                return false;
        return true;
    };
    w.driver.click("SameCheckBox");
    QVERIFY(!w.driver.sameCheckBox()->isChecked());
    QVERIFY(outputControlsEnabled(true));
    w.driver.outputEdit()->setText(QStringLiteral("/typed/out.avi"));
    // The box is toggled back by keyboard, so both ways of changing it are covered, the click and
    // the Space key.
    QTest::keyClick(w.driver.sameCheckBox(), Qt::Key_Space);
    QVERIFY(w.driver.sameCheckBox()->isChecked());
    QVERIFY(outputControlsEnabled(false));
    // Checking the box again only disables the controls. The typed text stays, as nothing derives
    // an output until an input is chosen.
    QCOMPARE(w.driver.outputEdit()->text(), QStringLiteral("/typed/out.avi"));
}

QTEST_MAIN(TestFileChoice)
#include "test_filechoice.moc"
