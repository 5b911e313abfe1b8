// Real conversions with Debian's FFmpeg, driven through the window's own handlers.

#include "conversion/convertstate.h"
#include "conversion/encoderrun.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace TestSupport;

// Each test opens its own window, sets the paths, starts the encoder through the Start button and
// then checks labels, message boxes and the file on disk. The tests share one temporary folder, so
// each output needs a name of its own. Several tests wait for the output to pass 100 KB before
// they interfere, which proves that the encoder is really writing.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others. A skip or failure in it keeps the tests from
    // running, so they can rely on both clips being there.
    void initTestCase();
    void browsedClipBecomesXvidAvi();
    void stopOrCloseInTheMiddleLeavesReadableFile_data();
    void stopOrCloseInTheMiddleLeavesReadableFile();
    void inputThatIsNotVideoIsReportedWithFfmpegsReason();
    void killedEncoderIsReportedAsCrash_data();
    void killedEncoderIsReportedAsCrash();
    void deletedOutputFolderIsReported();
    void wrappedEncoderIsStoppedAsAWhole_data();
    void wrappedEncoderIsStoppedAsAWhole();
    void unwritableOutputFolderIsReported_data();
    void unwritableOutputFolderIsReported();

private:
    // Removed with all its contents when the test object goes.
    QTemporaryDir m_dir;
    // Three seconds with picture and sound, made anew for each run of the program.
    QString m_clip;
    // Made by the build and found outside the temporary folder; the tests use it as input for
    // encodes that are to be interrupted.
    QString m_longClip;
};

void TestEndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("Debian's ffmpeg is not installed");
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("clip.mp4"));
    // Picture and tone come from FFmpeg's own generators, so no sample file is needed. At 25
    // frames per second for 3 seconds the clip has 75 frames.
    QVERIFY(generateClip(
        m_clip, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc=size=160x120:rate=25:duration=3"), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")}));
    // Long enough that a stop always lands in the middle of the encode.
    m_longClip = QStringLiteral(VANTREL_LONG_CLIP);
    QVERIFY2(QFileInfo::exists(m_longClip), "the build makes the long clip");
}

void TestEndToEnd::browsedClipBecomesXvidAvi()
{
    WindowFixture w;
    // The answer has to be queued before the click, because the click opens the dialog that takes
    // it.
    w.dialogs.answerNextFileDialog(m_clip);
    w.driver.click("SelectInputFileButton");
    const QString output = m_dir.filePath(QStringLiteral("clip.avi"));
    // The same-folder box is checked at the start, so choosing clip.mp4 fills in clip.avi beside
    // it.
    QCOMPARE(w.driver.outputEdit()->text(), output);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(w.driver.startAndWait(120000));
    qInfo("end-to-end conversion of a 3 s clip: %lld ms", timer.elapsed());

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is complete"));
    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, Dialogs::Kind::Information);
    QCOMPARE(messages[0].text, QStringLiteral("Converting is complete"));

    const Probe result = probe(output);
    QVERIFY(result.ok);
    QCOMPARE(result.formatName, QStringLiteral("avi"));
    QCOMPARE(result.codecName, QStringLiteral("mpeg4"));
    // The codec name says just "mpeg4"; the tag is stored separately in the file and has to be
    // checked on its own.
    QCOMPARE(result.codecTag, QStringLiteral("xvid"));
    // Compared with the probed length of the source, not with a fixed 3 seconds, since containers
    // round differently. The 0.2 seconds allowed are 5 frames at this rate.
    QVERIFY2(qAbs(result.duration - probe(m_clip).duration) <= 0.2,
             qPrintable(QString::number(result.duration)));
    QVERIFY(QFileInfo::exists(m_clip));
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(w.driver.inputEdit()->isEnabled());
}

void TestEndToEnd::stopOrCloseInTheMiddleLeavesReadableFile_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Stop clicked") << false;
    QTest::newRow("window closed") << true;
}

// Stopping by the button and closing the window must end alike: same texts, idle state, no message
// box, no child process left and a file that can still be read.
void TestEndToEnd::stopOrCloseInTheMiddleLeavesReadableFile()
{
    QFETCH(bool, byClosing);
    WindowFixture w;
    const QString output =
        m_dir.filePath(byClosing ? QStringLiteral("closed.avi") : QStringLiteral("stopped.avi"));
    w.driver.setPaths(m_longClip, output);
    // The window has to be visible first, or the later check that closing hid it would hold
    // without any close.
    w.form.show();

    w.driver.click("StartButton");
    QCOMPARE(ConvertState, csConverting);
    // Let the encoder write a good part of the file first.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 100 * 1024, 60000);
    QElapsedTimer timer;
    timer.start();
    if (byClosing) {
        // The program loop has to run here, because the encoder ends through events after the
        // close was asked for. Code 0 is an ordinary end of the program.
        const int code = w.driver.closeAndRunProgramLoop();
        qInfo("close with a busy encoder: program loop ended after %lld ms", timer.elapsed());
        QCOMPARE(code, 0);
        QVERIFY(!w.form.isVisible());
    } else {
        // The same button starts and stops: while a conversion runs, a click on it is the stop.
        w.driver.click("StartButton");
        QVERIFY(w.driver.waitJobEnded(5000));
        qInfo("stop with a busy encoder: final step after %lld ms", timer.elapsed());
    }

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is stopped by the user"));
    QCOMPARE(ConvertState, csIdle);
    QVERIFY(w.dialogs.shownOfType(ScriptedDialogs::Type::Message).isEmpty());
    QVERIFY(childProcesses().isEmpty());
    // A size above zero would not be enough. The probe must be able to open the file and find a
    // duration in it, so what was written up to the stop has to be usable.
    const Probe partial = probe(output);
    QVERIFY(partial.ok);
    QVERIFY2(partial.duration > 0, "the stopped file has no duration");
}

void TestEndToEnd::inputThatIsNotVideoIsReportedWithFfmpegsReason()
{
    WindowFixture w;
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(text, "just some words, no video here\n"));
    w.driver.setPaths(text, m_dir.filePath(QStringLiteral("notes.avi")));

    QVERIFY(w.driver.startAndWait());
    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, Dialogs::Kind::Error);
    // The message is a fixed first line followed by FFmpeg's reason. The reason is searched for,
    // not compared whole, because the words around it differ between FFmpeg versions.
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Converting failed\n")),
             qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.contains(QStringLiteral("Invalid data found when processing input")),
             qPrintable(messages[0].text));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    QVERIFY(QFileInfo::exists(text));
}

void TestEndToEnd::killedEncoderIsReportedAsCrash_data()
{
    // The signal's number travels as a plain int, which serves kill() and the file name alike.
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("report");
    // As the out-of-memory killer would end it.
    QTest::newRow("SIGKILL") << int(SIGKILL) << "Converting failed\nffmpeg crashed (Killed)";
    QTest::newRow("SIGSEGV") << int(SIGSEGV)
                             << "Converting failed\nffmpeg crashed (Segmentation fault)";
}

void TestEndToEnd::killedEncoderIsReportedAsCrash()
{
    QFETCH(int, signal);
    const QFileInfo before(m_longClip);
    WindowFixture w;
    const QString output = m_dir.filePath(QStringLiteral("crashed-%1.avi").arg(signal));
    w.driver.setPaths(m_longClip, output);
    w.driver.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 100 * 1024, 60000);
    // Asked for while the encoder is running. The check for a positive number matters: kill() with
    // 0 would signal the test's own process group.
    const qint64 encoder = w.driver.run()->processId();
    QVERIFY(encoder > 0);

    QCOMPARE(::kill(pid_t(encoder), signal), 0);
    QVERIFY(w.driver.waitJobEnded(10000));

    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, Dialogs::Kind::Error);
    QTEST(messages[0].text, "report");
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    // After a crash the window must be ready for another try: the button reads "Start" again and
    // the controls can be used.
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(w.driver.startButton()->isEnabled());
    QVERIFY(w.driver.inputEdit()->isEnabled());
    const QFileInfo after(m_longClip);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
}

void TestEndToEnd::deletedOutputFolderIsReported()
{
    // FFmpeg writes on into a file that no folder holds any more, and ends with code 0.
    const QString folder = m_dir.filePath(QStringLiteral("going"));
    // A folder of its own, so that removing it takes no other test's files along.
    QVERIFY(QDir().mkpath(folder));
    WindowFixture w;
    const QString output = folder + QStringLiteral("/gone.avi");
    w.driver.setPaths(m_longClip, output);
    w.driver.click("StartButton");
    // The encoder must have its output open before the folder goes; otherwise it would fail to
    // create the file and report another reason.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 100 * 1024, 60000);
    QVERIFY(QDir(folder).removeRecursively());
    // Nothing stops the encoder here, it works through the whole long clip, hence two minutes
    // instead of the few seconds given after a stop.
    QVERIFY(w.driver.waitJobEnded(120000));

    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("Converting failed\nffmpeg wrote no output file"));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
}

void TestEndToEnd::wrappedEncoderIsStoppedAsAWhole_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Stop clicked") << false;
    QTest::newRow("window closed") << true;
}

void TestEndToEnd::wrappedEncoderIsStoppedAsAWhole()
{
    // An "ffmpeg" that is a script running the real one without exec: a stop that reached only the
    // script left the real one writing on, untracked.
    QFETCH(bool, byClosing);
    const QString wrapperFolder = m_dir.filePath(QStringLiteral("wrapper"));
    QVERIFY(QDir().mkpath(wrapperFolder));
    QVERIFY(!writeWrapperEncoder(wrapperFolder).isEmpty());
    const QByteArray path = qgetenv("PATH");
    // The wrapper's folder goes in front, so a search for "ffmpeg" finds the script first. The old
    // entries stay behind it.
    qputenv("PATH", QFile::encodeName(wrapperFolder) + ':' + path);
    // A failed check returns from the test at once, so PATH is put back by the guard and not by a
    // last line. Being created before the window, the guard runs after the window is gone.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    WindowFixture w;
    const QString output = m_dir.filePath(byClosing ? QStringLiteral("wrapped-closed.avi")
                                                    : QStringLiteral("wrapped-stopped.avi"));
    w.driver.setPaths(m_longClip, output);
    w.form.show();
    w.driver.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 100 * 1024, 60000);
    const qint64 wrapper = w.driver.run()->processId();
    // The real encoder's number is needed after the stop to tell whether that process has ended,
    // so it is looked up while both are running.
    const QList<qint64> real = wrappedEncoders(wrapper);
    QCOMPARE(real.size(), 1);

    QElapsedTimer timer;
    timer.start();
    if (byClosing) {
        QCOMPARE(w.driver.closeAndRunProgramLoop(), 0);
    } else {
        w.driver.click("StartButton");
        QVERIFY(w.driver.waitJobEnded(5000));
    }
    qInfo("wrapped encoder: job ended %lld ms after the stop", timer.elapsed());
    // The 1.5 seconds count from the stop, not from here: if the job took 400 ms to end, 1100 ms
    // are left. After more than 1.5 seconds qMax gives 0 instead of a negative wait.
    QVERIFY2(waitProcessGone(real[0], qMax<qint64>(0, 1500 - timer.elapsed())),
             "the real FFmpeg ran on after the stop");
    QVERIFY(groupMembers(wrapper).isEmpty());
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    // Dialogs of all types are asked for here, not just message boxes.
    QVERIFY(w.dialogs.shown().isEmpty());
    const Probe partial = probe(output);
    QVERIFY(partial.ok);
    QVERIFY2(partial.duration > 0, "the stopped file has no duration");
}

void TestEndToEnd::unwritableOutputFolderIsReported_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    // A bare name, not a path: the test turns it into a folder inside the temporary one and takes
    // the write permission away.
    QTest::newRow("read-only folder") << QStringLiteral("locked") << "Permission denied";
    // Root writes into read-only folders too; nobody can create a file here.
    QTest::newRow("folder under /proc") << QStringLiteral("/proc/self") << "No such file";
}

void TestEndToEnd::unwritableOutputFolderIsReported()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    if (folder == u"locked") {
        if (geteuid() == 0)
            QSKIP("needs an ordinary user: root may write into a read-only folder");
        folder = m_dir.filePath(folder);
        QVERIFY(QDir().mkpath(folder));
        // Read and execute without write: the folder can be listed and entered, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (!QFileInfo(folder).isDir()) {
        QSKIP("no /proc on this machine");
    }
    WindowFixture w;
    const QString output = folder + QStringLiteral("/out.avi");
    w.driver.setPaths(m_clip, output);

    QVERIFY(w.driver.startAndWait());
    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Converting failed\n")),
             qPrintable(messages[0].text));
    // FFmpeg's own words name the cause.
    QVERIFY2(messages[0].text.contains(reason), qPrintable(messages[0].text));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QVERIFY(w.driver.startButton()->isEnabled());
    QVERIFY(w.driver.inputEdit()->isEnabled());
    // A start that failed must not leave an empty file behind.
    QVERIFY(!QFileInfo::exists(output));
}

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
