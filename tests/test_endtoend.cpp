// Real conversions with Debian's FFmpeg, driven through the window's own handlers.

#include "conversion/convertstate.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowdriver.h"
#include "ui/components/tadvprogressbar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace TestFiles;

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void browsedClipBecomesXvidAvi();
    void stopInTheMiddleLeavesReadableFile();
    void closeDuringConversionEndsJobAndLeavesReadableFile();
    void inputThatIsNotVideoIsReportedWithFfmpegsReason();
    void unwritableOutputFolderIsReported_data();
    void unwritableOutputFolderIsReported();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_longClip;
};

void TestEndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("Debian's ffmpeg is not installed");
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(generateClip(
        m_clip, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc=size=160x120:rate=25:duration=3"), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")}));
    // Long enough that a stop always lands in the middle of the encode.
    m_longClip = m_dir.filePath(QStringLiteral("long clip.mkv"));
    QVERIFY(generateClip(m_longClip,
                         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=640x480:rate=25:duration=120"),
                          QStringLiteral("-c:v"), QStringLiteral("libx264"),
                          QStringLiteral("-preset"), QStringLiteral("ultrafast")}));
}

void TestEndToEnd::browsedClipBecomesXvidAvi()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    dialogs.answerNextFileDialog(m_clip);
    window.click("SelectInputFileButton");
    const QString output = m_dir.filePath(QStringLiteral("clip.avi"));
    QCOMPARE(window.outputEdit()->text(), output);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.startAndWait(120000));
    qInfo("end-to-end conversion of a 3 s clip: %lld ms", timer.elapsed());

    QCOMPARE(window.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(window.statusPanel(), QStringLiteral("Status: Converting is complete"));
    const auto messages = dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, TDialogs::Kind::Information);
    QCOMPARE(messages[0].text, QStringLiteral("Converting is complete"));

    const Probe result = probe(output);
    QVERIFY(result.ok);
    QCOMPARE(result.formatName, QStringLiteral("avi"));
    QCOMPARE(result.codecName, QStringLiteral("mpeg4"));
    QCOMPARE(result.codecTag, QStringLiteral("xvid"));
    QVERIFY2(qAbs(result.duration - probe(m_clip).duration) <= 0.2,
             qPrintable(QString::number(result.duration)));
    QVERIFY(QFileInfo::exists(m_clip));
    QCOMPARE(window.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(window.inputEdit()->isEnabled());
}

void TestEndToEnd::stopInTheMiddleLeavesReadableFile()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    const QString output = m_dir.filePath(QStringLiteral("stopped.avi"));
    window.setPaths(m_longClip, output);

    window.click("StartButton");
    QCOMPARE(ConvertState, csConverting);
    // Let the encoder write a good part of the file first.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 100 * 1024, 60000);
    QElapsedTimer stopTimer;
    stopTimer.start();
    window.click("StartButton");
    QVERIFY(window.waitJobEnded(5000));
    qInfo("stop with a busy encoder: final step after %lld ms", stopTimer.elapsed());

    QCOMPARE(window.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(window.statusPanel(), QStringLiteral("Status: Converting is stopped by the user"));
    QVERIFY(dialogs.shownOfType(ScriptedDialogs::Type::Message).isEmpty());
    QVERIFY(childProcesses().isEmpty());
    const Probe partial = probe(output);
    QVERIFY(partial.ok);
    QVERIFY2(partial.duration > 0, "the stopped file has no duration");
}

void TestEndToEnd::closeDuringConversionEndsJobAndLeavesReadableFile()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    const QString output = m_dir.filePath(QStringLiteral("closed.avi"));
    window.setPaths(m_longClip, output);
    form.show();

    window.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 100 * 1024, 60000);
    QElapsedTimer timer;
    timer.start();
    const int code = window.closeAndRunProgramLoop();
    qInfo("close with a busy encoder: program loop ended after %lld ms", timer.elapsed());
    QCOMPARE(code, 0);
    QVERIFY(!form.isVisible());
    QCOMPARE(window.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(ConvertState, csIdle);
    QVERIFY(childProcesses().isEmpty());
    QVERIFY(probe(output).duration > 0);
}

void TestEndToEnd::inputThatIsNotVideoIsReportedWithFfmpegsReason()
{
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("just some words, no video here\n");
    file.close();
    window.setPaths(text, m_dir.filePath(QStringLiteral("notes.avi")));

    QVERIFY(window.startAndWait());
    const auto messages = dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, TDialogs::Kind::Error);
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Converting failed\n")),
             qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.contains(QStringLiteral("Invalid data found when processing input")),
             qPrintable(messages[0].text));
    QCOMPARE(window.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(window.statusPanel(), QStringLiteral("Status: Error"));
    QVERIFY(QFileInfo::exists(text));
}

void TestEndToEnd::unwritableOutputFolderIsReported_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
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
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (!QFileInfo(folder).isDir()) {
        QSKIP("no /proc on this machine");
    }
    ScriptedDialogs dialogs;
    TMainForm form(&dialogs);
    WindowDriver window(form);
    const QString output = folder + QStringLiteral("/out.avi");
    window.setPaths(m_clip, output);

    QVERIFY(window.startAndWait());
    const auto messages = dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Converting failed\n")),
             qPrintable(messages[0].text));
    // FFmpeg's own words name the cause.
    QVERIFY2(messages[0].text.contains(reason), qPrintable(messages[0].text));
    QCOMPARE(window.statusLabel(), QStringLiteral("Error. Converting failed"));
    QVERIFY(window.startButton()->isEnabled());
    QVERIFY(window.inputEdit()->isEnabled());
    QVERIFY(!QFileInfo::exists(output));
}

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
