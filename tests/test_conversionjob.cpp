// The conversion job through the window's own controls, with our fake encoder beside the test.

#include "conversion/convertstate.h"
#include "conversion/encodercontract.h"
#include "conversion/platform.h"
#include "support/fakeencoder.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

using namespace TestSupport;

namespace {
// The encoder runs at idle priority: on a busy machine it may wait long for a processor.
constexpr int EncoderStartMs = 30000;
} // namespace

namespace {
// Files a job may have left in a folder under another name, hidden ones included.
QStringList hiddenFiles(const QString &folder)
{
    // Without QDir::Hidden the listing would leave out names that begin with a dot on Unix.
    // QDir::Files leaves folders out, so a hidden folder never shows up here and has to be checked
    // by itself.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
}

// A text of the encoder's as the program tells it: %E for the encoder's file name, %C for how a
// crash by SIGSEGV is told after "crashed" (nothing where the platform has no signals).
QString encoderText(QString text)
{
    return text.replace(QStringLiteral("%E"), EncoderContract::fileName())
        .replace(QStringLiteral("%C"), Platform::crashDetail(SIGSEGV));
}

// An old output worth keeping byte for byte: every byte value, 30 KB of them.
QByteArray oldContents()
{
    QByteArray contents;
    // 7 is odd, so each run of 256 bytes holds every value once, and i / 256 shifts each run by
    // one: byte 0 is 0, byte 1 is 7, byte 256 is 1792 + 1, cut to 1. A copy that is shortened, or
    // shifted by a whole run, therefore compares unequal.
    for (int i = 0; i < 30 * 1024; ++i)
        contents += char((i * 7 + i / 256) & 0xFF);
    return contents;
}
} // namespace

class TestConversionJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badPathsStopBeforeLocking_data();
    void badPathsStopBeforeLocking();
    void typedInputWithBoxCheckedStopsAtOutputCheck();
    void argumentsReachEncoderUnchanged_data();
    void argumentsReachEncoderUnchanged();
    void existingOutputKeptOnNo();
    void existingOutputReplacedOnYes();
    void oldOutputComesBackWhenTheJobFails_data();
    void oldOutputComesBackWhenTheJobFails();
    void stoppedJobKeepsWhatItWrote_data();
    void stoppedJobKeepsWhatItWrote();
    void oldOutputThatCannotBeMovedIsReported();
    void oldOutputIsReplacedWhateverItsHiddenName_data();
    void oldOutputIsReplacedWhateverItsHiddenName();
    void pressDuringOurWindowDoesNothing_data();
    void pressDuringOurWindowDoesNothing();
    void lockedEditKeepsJobText_data();
    void lockedEditKeepsJobText();
    void stopTwiceGivesOneStoppedPair();
    void doubleClickOnStopStartsNothing_data();
    void doubleClickOnStopStartsNothing();
    void failuresAreReported_data();
    void failuresAreReported();
    void closeDuringJobWindsDownThenQuits();
    void clickWhileClosingDoesNothing();
    void desktopAsksForTheWindow_data();
    void desktopAsksForTheWindow();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Qt Test calls a "_data" slot before the init() of its first row, when the folder of that run
    // does not exist yet. Rows therefore write %D, and the test body puts the real folder in.
    QString expand(QString text) const { return text.replace(QStringLiteral("%D"), m_dir->path()); }

    // Held by pointer so that each init() can put a new folder in its place; the one before it is
    // deleted from disk at that moment or with the test object.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousCurrent;
};

// Builds the folder a run works in. The input file doubles as the script for the fake encoder, so
// clip.avi here is an input whose conversion writes an output and succeeds.
void TestConversionJob::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousCurrent = QDir::currentPath();
    // Rows with relative paths such as "sub/out.mp4" count on this: they resolve against the
    // process's current directory.
    QDir::setCurrent(m_dir->path());
    writeFakeScript(path(QStringLiteral("clip.avi")), {QStringLiteral("write-output")});
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("my.folder")));
    QVERIFY(QFile::link(path(QStringLiteral("clip.avi")), path(QStringLiteral("link.avi"))));
}

void TestConversionJob::cleanup()
{
    QDir::setCurrent(m_previousCurrent);
    // The last job's guard ends right after its release.
    QTRY_VERIFY2(childProcesses().isEmpty(), qPrintable([] {
                     QStringList names;
                     for (const qint64 pid : childProcesses())
                         names << QStringLiteral("%1 (%2)").arg(processName(pid)).arg(pid);
                     return names.join(QStringLiteral(", "));
                 }()));
    QCOMPARE(ConvertState, csIdle);
}

// Each row pairs the text of the dialog with that of the status label, because the two are worded
// differently for the same error.
void TestConversionJob::badPathsStopBeforeLocking_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("dialogText");
    QTest::addColumn<QString>("statusText");

    const QString noInput = QStringLiteral("Please set a valid input file");
    const QString noInputStatus = QStringLiteral("Error. Please set a valid input file.");
    const QString noFolder = QStringLiteral("Please set a valid directory to save output file");
    const QString noFolderStatus =
        QStringLiteral("Error. Please set the directory to save output file.");
    const QString same = QStringLiteral("The output file must differ from the input file");
    const QString sameStatus =
        QStringLiteral("Error. The output file must differ from the input file.");

    // One row per kind of report: which paths make which report is the rules' table.
    QTest::newRow("missing input") << "%D/missing.mp4"
                                   << "%D/out.avi" << noInput << noInputStatus;
    QTest::newRow("output folder missing") << "%D/clip.avi"
                                           << "%D/nowhere/out.avi" << noFolder << noFolderStatus;
    // The forced extension turns clip.mp4 into the input's own name.
    QTest::newRow("output becomes the input by its extension")
        << "%D/clip.avi"
        << "%D/clip.mp4" << same << sameStatus;
}

void TestConversionJob::badPathsStopBeforeLocking()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    WindowFixture w;
    const QByteArray before = readFile(path(QStringLiteral("clip.avi")));
    w.driver.setPaths(expand(input), expand(output));

    w.driver.click("StartButton");

    QCOMPARE(w.dialogs.shown().size(), 1);
    QCOMPARE(w.dialogs.shown()[0].type, ScriptedDialogs::Type::Message);
    QCOMPARE(w.dialogs.shown()[0].kind, Dialogs::Kind::Error);
    QTEST(w.dialogs.shown()[0].text, "dialogText");
    QTEST(w.driver.statusLabel(), "statusText");
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    QCOMPARE(ConvertState, csIdle);
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(w.driver.inputEdit()->isEnabled());
    QVERIFY(w.driver.outputEdit()->isEnabled());
    QCOMPARE(w.driver.outputEdit()->text(), expand(output));
    QCOMPARE(w.form.statusPanelText(1), QStringLiteral("00:00:00"));
    // Nothing ran and nothing was lost.
    QVERIFY(!QFile::exists(path(QStringLiteral("clip.avi.args"))));
    QCOMPARE(readFile(path(QStringLiteral("clip.avi"))), before);
    // A start refused by its checks is no job: the desktop hears nothing of it.
    QCOMPARE(w.desktop->told(), QStringList{});
}

// Covers an input that is typed rather than chosen in the dialog while the same-folder box stays
// checked. setPaths() would uncheck the box, so this test types into the edit directly.
void TestConversionJob::typedInputWithBoxCheckedStopsAtOutputCheck()
{
    WindowFixture w;
    QVERIFY(w.driver.sameCheckBox()->isChecked());
    QTest::keyClicks(w.driver.inputEdit(), path(QStringLiteral("clip.avi")));
    // Typing does not fill in the output path, even with the box checked. The input exists and
    // passes its check, so the empty output is what stops the job.
    QVERIFY(w.driver.outputEdit()->text().isEmpty());

    w.driver.click("StartButton");
    QCOMPARE(w.driver.statusLabel(),
             QStringLiteral("Error. Please set the directory to save output file."));
    QVERIFY(!QFile::exists(path(QStringLiteral("clip.avi.args"))));
}

// The output's extension is forced to .avi: another one is replaced, a missing one is added. Both
// paths reach the encoder absolute and cleaned, whatever form they were typed in.
void TestConversionJob::argumentsReachEncoderUnchanged_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expectedOutput");

    QTest::newRow("relative paths") << "in.fake"
                                    << "sub/out.mp4"
                                    << "%D/sub/out.avi";
    QTest::newRow("no extension gets .avi") << "%D/in.fake"
                                            << "%D/sub/noext"
                                            << "%D/sub/noext.avi";
    // Searching the whole path for the last dot would cut this one inside "my.folder"; only the
    // file name may be searched.
    QTest::newRow("dot in a folder name is no extension") << "%D/in.fake"
                                                          << "%D/my.folder/out"
                                                          << "%D/my.folder/out.avi";
    QTest::newRow("dots cleaned from a relative folder") << "./sub/../in.fake"
                                                         << "./sub/../sub/x.avi"
                                                         << "%D/sub/x.avi";
    // The typed input begins with a dash, which an encoder could take for an option. As an
    // absolute path it begins with a slash instead, and the quotes and blanks must arrive as part
    // of one argument.
    QTest::newRow("blanks, quotes, dashes and other letters") << "-in \"quoted\" \u00fc \u00e9.fake"
                                                              << "%D/-out \u00df \"x\".mkv"
                                                              << "%D/-out \u00df \"x\".avi";
}

void TestConversionJob::argumentsReachEncoderUnchanged()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, expectedOutput);
    const QString inputPath = QDir::cleanPath(QDir::current().absoluteFilePath(expand(input)));
    if (!takesFileName(m_dir->path(), QFileInfo(inputPath).fileName()))
        QSKIP("the file system here refuses such a name");
    writeFakeScript(inputPath, {QStringLiteral("say working\\n"), QStringLiteral("write-output")});
    WindowFixture w;
    w.driver.setPaths(expand(input), expand(output));

    QVERIFY(w.driver.startAndWait());

    // The input as it is; the output through the file the program made at the output path, which
    // is where the encoder's file is found.
    QStringList arguments = fakeArguments(inputPath);
    QVERIFY(!arguments.isEmpty());
    const QString written = arguments.takeLast();
    QStringList expected = EncoderContract::arguments(inputPath, written);
    expected.removeLast();
    QCOMPARE(arguments, expected);
    // Written as the platform writes paths.
    QCOMPARE(expected.mid(0, 6), (QStringList{QStringLiteral("-i"), Platform::shownPath(inputPath),
                                              QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                              QStringLiteral("-vtag"), QStringLiteral("xvid")}));
    QVERIFY(QFileInfo(expand(expectedOutput)).size() > 0);
    QCOMPARE(w.driver.outputEdit()->text(), expand(output)); // the edit keeps what was typed
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is complete"));
    QCOMPARE(w.dialogs.shown().size(), 1);
    QCOMPARE(w.dialogs.shown()[0].kind, Dialogs::Kind::Information);
    QCOMPARE(w.dialogs.shown()[0].text, QStringLiteral("Converting is complete"));
    QVERIFY(QFile::exists(inputPath));
    // The desktop hears of the input and the output as the window shows them, and of the ending
    // once; the window was not shown, so nobody missed it.
    QCOMPARE(w.desktop->startedInputs(), QStringList{Platform::shownPath(inputPath)});
    QCOMPARE(w.desktop->told().constFirst(), QStringLiteral("started"));
    QCOMPARE(w.desktop->told().constLast(), QStringLiteral("ended"));
    QCOMPARE(w.desktop->told().count(QStringLiteral("ended")), 1);
    const JobOnDesktop::Ending ending = w.desktop->endings().constFirst();
    QCOMPARE(ending.report.ending, JobRules::FinalReport::Ending::Complete);
    QCOMPARE(ending.outputPath, Platform::shownPath(expand(expectedOutput)));
    QVERIFY(!ending.unseen);
}

void TestConversionJob::existingOutputKeptOnNo()
{
    const QString output = path(QStringLiteral("sub/old.avi"));
    QVERIFY(writeFile(output, "precious"));
    WindowFixture w;
    w.dialogs.answerNextQuestion(false);
    w.driver.setPaths(path(QStringLiteral("clip.avi")), output);

    w.driver.click("StartButton");

    QCOMPARE(w.dialogs.shown().size(), 1);
    QCOMPARE(w.dialogs.shown()[0].type, ScriptedDialogs::Type::Question);
    QCOMPARE(w.dialogs.shown()[0].text, QStringLiteral("The output file already exists:\n") +
                                            Platform::shownPath(output) +
                                            QStringLiteral("\nDo you want to replace it?"));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is stopped by the user"));
    QCOMPARE(readFile(output), QByteArray("precious"));
    QVERIFY(!QFile::exists(path(QStringLiteral("clip.avi.args"))));
    QVERIFY(w.driver.inputEdit()->isEnabled());
    // The user said no: no encoder ran, so nothing kept the machine awake or showed progress.
    QCOMPARE(w.desktop->startedInputs(), QStringList{});
    QCOMPARE(w.desktop->progress(), QList<RecordingDesktop::Progress>{});
}

void TestConversionJob::existingOutputReplacedOnYes()
{
    const QString output = path(QStringLiteral("sub/old.avi"));
    QVERIFY(writeFile(output, "old contents"));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(path(QStringLiteral("clip.avi")), output);

    QVERIFY(w.driver.startAndWait());

    QCOMPARE(readFile(output), fakeOutput());
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(hiddenFiles(path(QStringLiteral("sub"))), QStringList());
}

void TestConversionJob::oldOutputComesBackWhenTheJobFails_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("reason");
    QTest::newRow("input refused")
        << QStringList{QStringLiteral("say in.fake: Invalid data found when processing input\\n"),
                       QStringLiteral("exit 1")}
        << "in.fake: Invalid data found when processing input";
    QTest::newRow("exit 0 without a file") << QStringList{} << "%E wrote no output file";
    QTest::newRow("exit 0 with an empty file")
        << QStringList{QStringLiteral("empty-output")} << "%E wrote no output file";
    // Exit code 0 with a file that does not play is no success either.
    QTest::newRow("exit 0 with an unfinished file")
        << QStringList{QStringLiteral("write-unfinished-output")} << "%E wrote no playable video";
    QTest::newRow("exit 0 without a video frame")
        << QStringList{QStringLiteral("write-novideo-output")} << "%E wrote no playable video";
    // The old file was deleted as soon as the new one had begun, and a failure after that left
    // the user with a broken file and nothing else.
    QTest::newRow("disk full after writing")
        << QStringList{QStringLiteral("write-output"),
                       QStringLiteral("say Error writing trailer of old.avi: No space left on "
                                      "device\n"),
                       QStringLiteral("exit 1")}
        << "Error writing trailer of old.avi: No space left on device";
    QTest::newRow("crash after writing")
        << QStringList{QStringLiteral("write-output"), QStringLiteral("crash")} << "%E crashed%C";
    // A broken library of the encoder's fails it right after it has started.
    QTest::newRow("library fails to load")
        << QStringList{QStringLiteral("say ffmpeg: error while loading shared libraries: "
                                      "libavdevice.so.59: cannot open shared object file\\n"),
                       QStringLiteral("exit 127")}
        << "ffmpeg: error while loading shared libraries: libavdevice.so.59: cannot open shared "
           "object file";
}

void TestConversionJob::oldOutputComesBackWhenTheJobFails()
{
    QFETCH(QStringList, script);
    QFETCH(QString, reason);
    const QString input = path(QStringLiteral("in.fake"));
    writeFakeScript(input, script);
    const QString output = path(QStringLiteral("sub/old.avi"));
    QVERIFY(writeFile(output, oldContents()));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(input, output);

    QVERIFY(w.driver.startAndWait());

    QCOMPARE(fakeRuns(input), 1);
    QCOMPARE(w.dialogs.shown().size(), 2);
    QCOMPARE(w.dialogs.shown()[1].text,
             QStringLiteral("Converting failed\n") + encoderText(reason));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(readFile(output), oldContents());
    QCOMPARE(hiddenFiles(path(QStringLiteral("sub"))), QStringList());
    // The old file is back at the output's path, which the ending names, told once.
    QCOMPARE(w.desktop->endings().size(), 1);
    QCOMPARE(w.desktop->endings()[0].report.ending, JobRules::FinalReport::Ending::Failed);
    QCOMPARE(w.desktop->endings()[0].outputPath, Platform::shownPath(output));
}

void TestConversionJob::stoppedJobKeepsWhatItWrote_data()
{
    QTest::addColumn<QString>("begins");
    QTest::addColumn<QByteArray>("left");
    // What a stopped encoder wrote is a playable file, and the user stopped it to have it.
    QTest::newRow("stopped after writing") << QStringLiteral("write-output") << fakeOutput();
    QTest::newRow("stopped before writing") << QStringLiteral("say busy\n") << oldContents();
    // A file without a single video frame, or one never closed, is worth less than the old one.
    QTest::newRow("stopped before the first video frame")
        << QStringLiteral("write-novideo-output") << oldContents();
    QTest::newRow("stopped with the file unfinished")
        << QStringLiteral("write-unfinished-output") << oldContents();
}

void TestConversionJob::stoppedJobKeepsWhatItWrote()
{
    QFETCH(QString, begins);
    const bool wrote = begins.startsWith(QStringLiteral("write-"));
    const QString input = path(QStringLiteral("in.fake"));
    writeFakeScript(input, {begins, QStringLiteral("sleep 60000")});
    const QString output = path(QStringLiteral("sub/old.avi"));
    QVERIFY(writeFile(output, oldContents()));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(input, output);

    w.driver.click("StartButton");
    // An encoder at idle priority may wait long for a processor on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, 30000);
    if (wrote)
        QTRY_VERIFY_WITH_TIMEOUT(readFile(output).startsWith("RIFF"), 30000);
    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(10000));

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QTEST(readFile(output), "left");
    QCOMPARE(hiddenFiles(path(QStringLiteral("sub"))), QStringList());
}

void TestConversionJob::oldOutputThatCannotBeMovedIsReported()
{
    if (!permissionsStopThisProcess())
        QSKIP("the folder's permissions stop nobody here (root; or Windows, where Qt's permission "
              "bits are not the folder's access control); CI runs this as an ordinary user");
    const QString folder = path(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + QStringLiteral("/old.avi");
    QVERIFY(writeFile(output, "kept"));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(path(QStringLiteral("clip.avi")), output);

    QVERIFY(w.driver.startAndWait());

    QCOMPARE(w.dialogs.shown().size(), 2);
    QCOMPARE(w.dialogs.shown()[1].kind, Dialogs::Kind::Error);
    QCOMPARE(w.dialogs.shown()[1].text, QStringLiteral("Converting failed\nCannot replace ") +
                                            output + QStringLiteral(": Permission denied"));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    QCOMPARE(fakeRuns(path(QStringLiteral("clip.avi"))), 0); // nothing was started
    QCOMPARE(readFile(output), QByteArray("kept"));
    // A failed job all the same, though its encoder never ran.
    QCOMPARE(w.desktop->told(), QStringList{QStringLiteral("ended")});
    QCOMPARE(w.desktop->endings()[0].report.ending, JobRules::FinalReport::Ending::Failed);
    QVERIFY(w.driver.inputEdit()->isEnabled());
    QVERIFY(!w.form.findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
}

void TestConversionJob::oldOutputIsReplacedWhateverItsHiddenName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("occupant"); // "file" or "folder" at the first hidden name
    QTest::addColumn<bool>("deletedWhileAsked");
    QTest::newRow("a file has the first hidden name") << "old.avi"
                                                      << "file" << false;
    QTest::newRow("a folder has the first hidden name") << "old.avi"
                                                        << "folder" << false;
    // 246 letters and ".avi" make 250 bytes. The usual limit for a name on Linux is 255, and a
    // dot, ".replaced-" and a process id add at least 12, so the plain hidden name would be 262
    // bytes or longer and has to be shortened.
    QTest::newRow("250-byte ASCII name")
        << QString(246, u'a') + QStringLiteral(".avi") << "" << false;
    // This character takes 3 bytes in UTF-8: 82 * 3 + 4 is 250 bytes again, but just 86
    // characters. A length check that counts characters would see no problem here.
    QTest::newRow("250-byte name in a multi-byte script")
        << QString(82, QChar(0x6F22)) + QStringLiteral(".avi") << "" << false;
    // Once failed with "Cannot replace …: No such file or directory".
    QTest::newRow("deleted while the question is open") << "old.avi"
                                                        << "" << true;
}

void TestConversionJob::oldOutputIsReplacedWhateverItsHiddenName()
{
    QFETCH(QString, name);
    QFETCH(QString, occupant);
    QFETCH(bool, deletedWhileAsked);
    const QString output = path(QStringLiteral("sub/") + name);
    QVERIFY(writeFile(output, "old contents"));
    const QString taken = path(
        QStringLiteral("sub/.%1.replaced-%2").arg(name).arg(QCoreApplication::applicationPid()));
    if (!takesFileName(path(QStringLiteral("sub")), QFileInfo(taken).fileName()))
        QSKIP("the file system here cannot hold the name the old file waits under (wine on a "
              "Linux file system: 255 bytes of UTF-8 at most)");
    if (occupant == u"file")
        QVERIFY(writeFile(taken, "someone else's"));
    else if (occupant == u"folder")
        QVERIFY(QDir().mkpath(taken));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    if (deletedWhileAsked)
        w.dialogs.whileShowing([&](const ScriptedDialogs::Shown &shown) {
            if (shown.type == ScriptedDialogs::Type::Question)
                QFile::remove(output);
        });
    w.driver.setPaths(path(QStringLiteral("clip.avi")), output);

    QVERIFY(w.driver.startAndWait());

    QCOMPARE(w.dialogs.shown().size(), 2);
    QCOMPARE(w.dialogs.shown()[1].text, QStringLiteral("Converting is complete"));
    QCOMPARE(readFile(output), fakeOutput());
    if (occupant == u"file") {
        QCOMPARE(readFile(taken), QByteArray("someone else's"));
        QCOMPARE(hiddenFiles(path(QStringLiteral("sub"))),
                 QStringList{QFileInfo(taken).fileName()});
    } else {
        QVERIFY(occupant.isEmpty() || QFileInfo(taken).isDir());
        QCOMPARE(hiddenFiles(path(QStringLiteral("sub"))), QStringList());
    }
}

void TestConversionJob::pressDuringOurWindowDoesNothing_data()
{
    QTest::addColumn<QString>("opener"); // the button that shows our window
    // The kind of window during which the press comes; a row's opener and this type together pick
    // out one window of the run.
    QTest::addColumn<ScriptedDialogs::Type>("pressedDuring");
    QTest::addColumn<QString>("pressed");
    using Type = ScriptedDialogs::Type;
    // A modal window stops the mouse but not an assistive tool's press. One such press once ran
    // a second job inside the first; one during a file dialog started a job whose input the
    // dialog then changed; a Browse during the question changed a path already checked.
    QTest::newRow("Start during the question") << "StartButton" << Type::Question << "StartButton";
    QTest::newRow("Start during the final report")
        << "StartButton" << Type::Message << "StartButton";
    QTest::newRow("Start during the Open dialog")
        << "SelectInputFileButton" << Type::FileDialog << "StartButton";
    QTest::newRow("Start during the Save dialog")
        << "SelectOutputFileButton" << Type::FileDialog << "StartButton";
    QTest::newRow("input Browse during the question")
        << "StartButton" << Type::Question << "SelectInputFileButton";
    QTest::newRow("output Browse during the question")
        << "StartButton" << Type::Question << "SelectOutputFileButton";
    QTest::newRow("input Browse during the final report")
        << "StartButton" << Type::Message << "SelectInputFileButton";
    QTest::newRow("output Browse during the final report")
        << "StartButton" << Type::Message << "SelectOutputFileButton";
}

void TestConversionJob::pressDuringOurWindowDoesNothing()
{
    QFETCH(QString, opener);
    QFETCH(ScriptedDialogs::Type, pressedDuring);
    QFETCH(QString, pressed);
    const QString input = path(QStringLiteral("clip.avi"));
    const QString output = path(QStringLiteral("sub/old.avi"));
    QVERIFY(writeFile(output, "old contents"));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.dialogs.answerNextQuestion(true);
    QSignalSpy ended(&w.form, &TMainForm::jobEnded);
    int presses = 0;
    w.dialogs.whileShowing([&](const ScriptedDialogs::Shown &shown) {
        if (shown.type != pressedDuring || presses++ > 0)
            return;
        // As the accessibility bus presses: the button's own action, which clicks it a moment
        // later, while the window is still showing.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(w.control(pressed));
        QVERIFY(button && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(300);
    });
    w.driver.setPaths(input, output);
    const bool startsJob = opener == u"StartButton";

    qobject_cast<QAbstractButton *>(w.control(opener))->click();
    if (startsJob)
        QVERIFY(w.driver.waitJobEnded(30000));
    QTest::qWait(300);

    QCOMPARE(presses, 1);
    QCOMPARE(w.dialogs.shownOfType(ScriptedDialogs::Type::FileDialog).size(), startsJob ? 0 : 1);
    QCOMPARE(fakeRuns(input), startsJob ? 1 : 0);
    QCOMPARE(ended.count(), startsJob ? 1 : 0);
    QCOMPARE(w.driver.inputEdit()->text(), input);
    QCOMPARE(w.driver.outputEdit()->text(), output);
    if (startsJob) {
        QCOMPARE(w.dialogs.shown().size(), 2);
        QCOMPARE(w.dialogs.shown()[0].type, ScriptedDialogs::Type::Question);
        QCOMPARE(w.dialogs.shown()[1].text, QStringLiteral("Converting is complete"));
        QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
        QCOMPARE(readFile(output), fakeOutput());
    } else {
        QCOMPARE(w.driver.statusLabel(), QStringLiteral("Waiting"));
        QCOMPARE(readFile(output), QByteArray("old contents"));
    }
}

void TestConversionJob::lockedEditKeepsJobText_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("replacePart"); // the editable text's replaceText, else setText
    // Qt's accessibility bridge sets the text of a disabled edit all the same: the window then
    // named a file the job did not convert.
    QTest::newRow("input edit, text set") << "InputFileEdit" << false;
    QTest::newRow("input edit, part replaced") << "InputFileEdit" << true;
    QTest::newRow("output edit, text set") << "OutputFileEdit" << false;
    QTest::newRow("output edit, part replaced") << "OutputFileEdit" << true;
}

// Tries to change a locked edit the way an assistive tool does, which goes past the disabled state
// that holds off keyboard and mouse.
void TestConversionJob::lockedEditKeepsJobText()
{
    QFETCH(QString, edit);
    QFETCH(bool, replacePart);
    const QString input = path(QStringLiteral("silent.fake"));
    writeFakeScript(input, {QStringLiteral("sleep 60000")});
    WindowFixture w;
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));
    w.driver.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, 30000);
    auto *lineEdit = qobject_cast<QLineEdit *>(w.control(edit));
    // Taken after the job has started, so it is the text that must stand until the job ends.
    const QString jobText = lineEdit->text();

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(lineEdit);
    QVERIFY(accessible);
    if (replacePart) {
        QVERIFY(accessible->editableTextInterface());
        // Replaces the first four characters, a change inside the text that takes another route
        // through the interface than setting the whole value.
        accessible->editableTextInterface()->replaceText(0, 4, QStringLiteral("/elsewhere"));
    } else {
        accessible->setText(QAccessible::Value, path(QStringLiteral("another.mp4")));
    }

    QCOMPARE(lineEdit->text(), jobText);
    // The tool must also read back the job's path; otherwise it would announce a name that the
    // window does not show.
    QCOMPARE(accessible->text(QAccessible::Value), jobText);
    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(10000));
    // Checked again after the end, since a refused text must not be kept and put in place when the
    // edits are unlocked.
    QCOMPARE(lineEdit->text(), jobText);
    // Once the job has ended the edits take text again.
    accessible->setText(QAccessible::Value, path(QStringLiteral("another.mp4")));
    QCOMPARE(lineEdit->text(), path(QStringLiteral("another.mp4")));
}

void TestConversionJob::stopTwiceGivesOneStoppedPair()
{
    const QString input = path(QStringLiteral("silent.fake"));
    writeFakeScript(input, {QStringLiteral("sleep 60000")});
    WindowFixture w;
    // Created before the job starts, so that it counts each end of the job from the beginning.
    QSignalSpy ended(&w.form, &TMainForm::jobEnded);
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));

    w.driver.click("StartButton");
    // The state, the labels and the lock are set while the click is handled, before the encoder
    // has said a word, so they can be checked without a wait.
    QCOMPARE(ConvertState, csConverting);
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Start converting..."));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Start converting..."));
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Stop"));
    for (const char *locked : {"InputFileEdit", "SelectInputFileButton", "SameCheckBox",
                               "OutputFileEdit", "SelectOutputFileButton"})
        QVERIFY2(!w.driver.control(locked)->isEnabled(), locked);
    QVERIFY(w.driver.control("LabelOutput")->isEnabled()); // left as it was
    QCOMPARE(w.driver.progressBar()->level0ColorFrom(), QColor(255, 179, 102));
    // The stop is meant to meet a running encoder; clicking earlier could stop the job before its
    // process had noted its id.
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);

    // The encoder is silent for a minute: the stop must take effect without its next words.
    QElapsedTimer timer;
    timer.start();
    w.driver.click("StartButton");
    QCOMPARE(ConvertState, csStopped);
    // The button does not start a new job here although a stop was already asked for: the old one
    // is still winding down, and the state stays at csStopped.
    w.driver.click("StartButton");
    QCOMPARE(ConvertState, csStopped);
    // wait() counts a signal only if it comes during the wait, so this also shows that the two
    // clicks did not end the job themselves. Five seconds is far below the encoder's sleep, so the
    // job cannot have ended by running out.
    QVERIFY(ended.wait(5000));
    qInfo("stop with a silent encoder: stopped pair after %lld ms", timer.elapsed());
    // Gives a second end signal time to arrive; without the pause the count of 1 would prove
    // little.
    QTest::qWait(200);
    QCOMPARE(ended.count(), 1);
    QVERIFY(w.dialogs.shown().isEmpty());
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is stopped by the user"));
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(w.driver.inputEdit()->isEnabled());
    QVERIFY(w.driver.outputEdit()->isEnabled()); // the box is unchecked
    QCOMPARE(w.driver.progressBar()->level0ColorFrom(), QColor(255, 179, 102));
    // The end is reported to the user only when the process is really gone, so its noted id must
    // no longer belong to a living one.
    QVERIFY(!processAlive(fakePid(input)));
}

void TestConversionJob::doubleClickOnStopStartsNothing_data()
{
    QTest::addColumn<int>("secondPressMs");
    QTest::addColumn<bool>("startsJob");
    // Made while the window is busy ending the stopped job, the second press is handled only
    // once the button says "Start" again; it once started a job that asked to replace the file
    // just stopped.
    QTest::newRow("80 ms apart") << 80 << false;
    QTest::newRow("150 ms apart") << 150 << false;
    QTest::newRow("250 ms apart") << 250 << false;
    // Not a double click: the user saw "Start" and pressed it.
    QTest::newRow("a press of Start after the stop") << 2000 << true;
}

void TestConversionJob::doubleClickOnStopStartsNothing()
{
    QFETCH(int, secondPressMs);
    QFETCH(bool, startsJob);
    const QString input = path(QStringLiteral("writing.fake"));
    writeFakeScript(input, {QStringLiteral("write-output"), QStringLiteral("sleep 60000")});
    WindowFixture w;
    QSignalSpy ended(&w.form, &TMainForm::jobEnded);
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));
    w.show();
    QAbstractButton *button = w.driver.startButton();
    w.driver.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);
    QTest::qWait(300); // the file written

    // The user's second press is queued by the window system, with its time, while the window's
    // thread may be busy; it is handled when the window gets to it.
    const QPointF centre = button->rect().center();
    auto press =
        std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre),
                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    auto release = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, centre,
                                                 button->mapToGlobal(centre), Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier);
    const auto firstPress = std::chrono::steady_clock::now();
    w.driver.click("StartButton");
    std::thread user([&, press = press.release(), release = release.release()] {
        std::this_thread::sleep_until(firstPress + std::chrono::milliseconds(secondPressMs));
        press->setTimestamp(WindowDriver::pressClock());
        release->setTimestamp(press->timestamp() + 60);
        QCoreApplication::postEvent(button, press);
        QCoreApplication::postEvent(button, release);
    });
    auto joinUser = qScopeGuard([&] { user.join(); });
    QVERIFY(ended.wait(10000));
    joinUser.dismiss();
    user.join();
    QTest::qWait(500);

    QCOMPARE(ended.count(), 1);
    QVERIFY(!w.form.jobRunning());
    const auto questions = w.dialogs.shownOfType(ScriptedDialogs::Type::Question);
    if (startsJob) {
        // The press of Start began a job, which asked about the file just written (answered No).
        QCOMPARE(questions.size(), 1);
        return;
    }
    QVERIFY2(questions.isEmpty(), qPrintable(questions.value(0).text));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(button->text(), QStringLiteral("Start"));
    QVERIFY(QFileInfo(path(QStringLiteral("out.avi"))).size() > 0);
}

void TestConversionJob::failuresAreReported_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("dialogText");

    QTest::newRow("exit code 1 with a reason")
        << QStringList{QStringLiteral("say Input #0, avi, from 'x':\\n"),
                       QStringLiteral("say x.avi: Invalid data found when processing input\\n"),
                       QStringLiteral("exit 1")}
        << QStringLiteral("Converting failed\nx.avi: Invalid data found when processing input");
    QTest::newRow("silent exit code 3")
        << QStringList{QStringLiteral("exit 3")}
        << QStringLiteral("Converting failed\n%E ended with exit code 3");
    QTest::newRow("crash") << QStringList{QStringLiteral("crash")}
                           << QStringLiteral("Converting failed\n%E crashed%C");
    // FFmpeg's start-up lines once stood in for the reason of a crash.
    QTest::newRow("crash after start-up text")
        << QStringList{QStringLiteral("say   encoder         : Lavc59.37.100 libmp3lame\\n"),
                       QStringLiteral("crash")}
        << QStringLiteral("Converting failed\n%E crashed%C");
    // Exit code 0 once counted as success though there was nothing to play.
    QTest::newRow("exit 0 without a file")
        << QStringList{QStringLiteral("say all done\\n")}
        << QStringLiteral("Converting failed\n%E wrote no output file");
    QTest::newRow("exit 0 with an empty file")
        << QStringList{QStringLiteral("empty-output")}
        << QStringLiteral("Converting failed\n%E wrote no output file");
    // 20 KB after the last line break once lost the reason to the bounded tail.
    QString longLine = QStringLiteral("say Error while decoding\\n");
    QString lastWords;
    for (int i = 0; lastWords.size() < 20 * 1024; ++i)
        lastWords += QStringLiteral("%1-").arg(i);
    QTest::newRow("a long last line")
        << QStringList{longLine + lastWords, QStringLiteral("exit 1")}
        << QStringLiteral("Converting failed\n") + lastWords.right(1024);
    QTest::newRow("an error line before a flood of status lines")
        << QStringList{QStringLiteral("say out.avi: No space left on device\\n"),
                       QStringLiteral("flood 200000 frame=  1 fps=0.0 q=0.0 size=0kB "
                                      "time=00:00:01.00 bitrate=N/A\\r"),
                       QStringLiteral("exit 1")}
        << QStringLiteral("Converting failed\nout.avi: No space left on device");
}

void TestConversionJob::failuresAreReported()
{
    QFETCH(QStringList, script);
    const QString input = path(QStringLiteral("failing.fake"));
    writeFakeScript(input, script);
    WindowFixture w;
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));

    QVERIFY(w.driver.startAndWait());

    QCOMPARE(w.dialogs.shown().size(), 1);
    QCOMPARE(w.dialogs.shown()[0].kind, Dialogs::Kind::Error);
    QFETCH(QString, dialogText);
    QCOMPARE(w.dialogs.shown()[0].text, encoderText(dialogText));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    // The window is unlocked for the next job; with the box unchecked the output is open too.
    for (const char *unlocked : {"InputFileEdit", "SelectInputFileButton", "SameCheckBox",
                                 "OutputFileEdit", "SelectOutputFileButton", "StartButton"})
        QVERIFY2(w.driver.control(unlocked)->isEnabled(), unlocked);
    QVERIFY(!w.form.findChild<QTimer *>(QStringLiteral("Timer1"))->isActive()); // the clock stopped
}

void TestConversionJob::closeDuringJobWindsDownThenQuits()
{
    const QString input = path(QStringLiteral("silent.fake"));
    writeFakeScript(input, {QStringLiteral("sleep 60000")});
    WindowFixture w;
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));
    w.form.show();
    w.driver.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);

    QCOMPARE(w.driver.closeAndRunProgramLoop(), 0);
    QVERIFY(!w.form.isVisible());
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is stopped by the user"));
    QVERIFY(w.dialogs.shown().isEmpty());
    QVERIFY(!processAlive(fakePid(input)));
    // Wound down as a stop: told once, before the program ended.
    QCOMPARE(w.desktop->endings().size(), 1);
    QCOMPARE(w.desktop->endings()[0].report.ending, JobRules::FinalReport::Ending::Stopped);
}

void TestConversionJob::desktopAsksForTheWindow_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("behind another window: it comes to the front") << true;
    // Closed: the program is on its way out.
    QTest::newRow("closed: it stays closed") << false;
}

void TestConversionJob::desktopAsksForTheWindow()
{
    // The user clicked the announcement of an ending.
    QFETCH(bool, shown);
    WindowFixture w;
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.show();
    if (shown)
        QVERIFY(w.show());
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    w.desktop->askForWindow();

    if (shown)
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
    else
        QVERIFY(!w.form.isVisible());
}

void TestConversionJob::clickWhileClosingDoesNothing()
{
    WindowFixture w;
    w.form.show();
    // With no job running the close is accepted at once, and the state stays at csClosing until
    // the fixture resets it.
    QVERIFY(w.form.close());
    QCOMPARE(ConvertState, csClosing);
    // Calls the handler directly, as a click already on its way would, so that the state alone has
    // to turn it away.
    w.form.StartButtonClick();
    QCOMPARE(ConvertState, csClosing);
    QVERIFY(w.dialogs.shown().isEmpty()); // no job was begun
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Waiting"));
}

// Sets up a QApplication, which the window and its widgets need; a main function without a GUI
// would not do for this test.
QTEST_MAIN(TestConversionJob)
#include "test_conversionjob.moc"
