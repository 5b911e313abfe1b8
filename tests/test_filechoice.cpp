// The window as it starts, and the choice of input and output files.

#include "conversion/convertstate.h"
#include "support/scripteddialogs.h"
#include "support/windowdriver.h"
#include "ui/components/tadvprogressbar.h"

#include <QFileDialog>
#include <QTest>
#include <QTimer>

class TestFileChoice : public QObject
{
    Q_OBJECT

private slots:
    void initialControls_data();
    void initialControls();
    void initialWindow();
    void dialogsAndFilters();
    void inputBrowse_data();
    void inputBrowse();
    void inputBrowseCancelChangesNothing();
    void typedInputLeavesOutputAlone();
    void outputBrowsePresets();
    void outputBrowseCancelKeepsText();
    void sameFolderBoxTogglesOutputControls();
};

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
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    QWidget *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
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
    ConvertState = csStopped;
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    QCOMPARE(ConvertState, csIdle); // set when the window is created
    QCOMPARE(form.windowTitle(), QStringLiteral("Vantrel AVI Converter"));
    QVERIFY(window.sameCheckBox()->isChecked());
    TAdvProgressBar *bar = window.progressBar();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->position(), 0);
    auto *timer = form.findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // Screen readers name the edits after their captions.
    QCOMPARE(window.control<QLabel>("Label1")->buddy(), window.inputEdit());
    QCOMPARE(window.control<QLabel>("LabelOutput")->buddy(), window.outputEdit());
}

void TestFileChoice::dialogsAndFilters()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.click("SameCheckBox");
    window.click("SelectInputFileButton");
    window.click("SelectOutputFileButton");
    window.click("SelectInputFileButton");
    const auto shown = dialogs.shownOfType(ScriptedDialogs::Type::FileDialog);
    QCOMPARE(shown.size(), 3);
    QFileDialog *open = shown[0].dialog;
    QFileDialog *save = shown[1].dialog;
    QCOMPARE(shown[2].dialog, open); // the same dialog for the window's lifetime
    QCOMPARE(open->parent(), &form);
    QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open->nameFilters(),
             (QStringList{QStringLiteral("Video File (*.flv *.avi *.mp4 *.mpg *.mkv *.webm)"),
                          QStringLiteral("All Files (*)")}));
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(save->nameFilters(), QStringList{QStringLiteral("AVI File (*.avi)")});
    QVERIFY(save->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(save->defaultSuffix().isEmpty());
}

void TestFileChoice::inputBrowse_data()
{
    QTest::addColumn<bool>("boxChecked");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expectedOutput");
    QTest::newRow("box checked") << true << "/videos/clip.final.mp4"
                                 << "/videos/clip.final.avi";
    QTest::newRow("box checked, input already avi") << true << "/videos/clip.avi"
                                                    << "/videos/clip.avi";
    QTest::newRow("box unchecked leaves the output") << false << "/videos/clip.mp4"
                                                     << "/kept/out.avi";
}

void TestFileChoice::inputBrowse()
{
    QFETCH(bool, boxChecked);
    QFETCH(QString, chosen);
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    if (!boxChecked) {
        window.click("SameCheckBox");
        window.outputEdit()->setText(QStringLiteral("/kept/out.avi"));
    }
    dialogs.answerNextFileDialog(chosen);
    window.click("SelectInputFileButton");
    QCOMPARE(window.inputEdit()->text(), chosen);
    QTEST(window.outputEdit()->text(), "expectedOutput");

    // The dialog opens on the file last chosen.
    window.click("SelectInputFileButton");
    QCOMPARE(dialogs.shown().last().text, chosen);
}

void TestFileChoice::inputBrowseCancelChangesNothing()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.inputEdit()->setText(QStringLiteral("/typed/in.mp4"));
    dialogs.answerNextFileDialog(std::nullopt);
    window.click("SelectInputFileButton");
    QCOMPARE(window.inputEdit()->text(), QStringLiteral("/typed/in.mp4"));
    QVERIFY(window.outputEdit()->text().isEmpty());
}

void TestFileChoice::typedInputLeavesOutputAlone()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    QTest::keyClicks(window.inputEdit(), QStringLiteral("/videos/typed.mp4"));
    QVERIFY(window.outputEdit()->text().isEmpty());
}

void TestFileChoice::outputBrowsePresets()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.click("SameCheckBox");

    // Empty input: the dialog keeps its own name, empty at its first use.
    window.click("SelectOutputFileButton");
    QCOMPARE(dialogs.shown().last().text, QString());
    dialogs.answerNextFileDialog(QStringLiteral("/out/chosen"));
    window.click("SelectOutputFileButton");
    QCOMPARE(window.outputEdit()->text(), QStringLiteral("/out/chosen")); // as returned
    window.click("SelectOutputFileButton");
    QCOMPARE(dialogs.shown().last().text, QStringLiteral("/out/chosen"));

    // With an input, a bare name with the avi extension.
    window.inputEdit()->setText(QStringLiteral("/d/a/movie.mkv"));
    window.click("SelectOutputFileButton");
    QCOMPARE(dialogs.shown().last().text, QStringLiteral("movie.avi"));
    // Emptied again: the name last preset stays.
    window.inputEdit()->clear();
    window.click("SelectOutputFileButton");
    QCOMPARE(dialogs.shown().last().text, QStringLiteral("movie.avi"));
}

void TestFileChoice::outputBrowseCancelKeepsText()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    window.click("SameCheckBox");
    window.outputEdit()->setText(QStringLiteral("/typed/out.avi"));
    dialogs.answerNextFileDialog(std::nullopt);
    window.click("SelectOutputFileButton");
    QCOMPARE(window.outputEdit()->text(), QStringLiteral("/typed/out.avi"));
}

void TestFileChoice::sameFolderBoxTogglesOutputControls()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    const auto outputControlsEnabled = [&window](bool enabled) {
        for (const char *name : {"OutputFileEdit", "SelectOutputFileButton", "LabelOutput"})
            if (window.control(name)->isEnabled() != enabled)
                return false;
        return true;
    };
    window.click("SameCheckBox");
    QVERIFY(!window.sameCheckBox()->isChecked());
    QVERIFY(outputControlsEnabled(true));
    window.outputEdit()->setText(QStringLiteral("/typed/out.avi"));
    QTest::keyClick(window.sameCheckBox(), Qt::Key_Space);
    QVERIFY(window.sameCheckBox()->isChecked());
    QVERIFY(outputControlsEnabled(false));
    QCOMPARE(window.outputEdit()->text(), QStringLiteral("/typed/out.avi"));
}

QTEST_MAIN(TestFileChoice)
#include "test_filechoice.moc"
