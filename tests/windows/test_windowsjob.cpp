// The window on Windows with the FFmpeg the program ships beside it: its controls are there, and a
// job driven through them turns a real clip into an AVI, or is stopped by the Start/Stop button.

#include "conversion/platform.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace TestSupport;

class TestWindowsJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsArePresent_data();
    void controlsArePresent();
    void clipBecomesXvidAvi();
    void stopLeavesReadableFile();
    void cleanup();

private:
    QString clip(const QString &name) const;
    QString output(const QString &name) const;
};

void TestWindowsJob::initTestCase()
{
    QVERIFY(QDir().mkpath(QStringLiteral(VANTREL_CONVERSIONS)));
}

QString TestWindowsJob::clip(const QString &name) const
{
    return QDir(QStringLiteral(VANTREL_CLIPS)).filePath(name);
}

QString TestWindowsJob::output(const QString &name) const
{
    const QString path = QDir(QStringLiteral(VANTREL_CONVERSIONS)).filePath(name);
    QFile::remove(path);
    return path;
}

void TestWindowsJob::controlsArePresent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled"); // in a window that waits for a file
    // AdvToolButton2 is Update.
    for (const char *name : {"InputFileEdit", "SelectInputFileButton", "SameCheckBox",
                             "AdvToolButton2", "StartButton", "StatusLabel", "ProgressBar"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // The output is beside the input until the same-folder box is unchecked.
    for (const char *name : {"OutputFileEdit", "SelectOutputFileButton"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestWindowsJob::controlsArePresent()
{
    QFETCH(QString, name);
    WindowFixture w;
    QVERIFY(w.show());
    QWidget *control = w.control(name);
    QVERIFY2(control, qPrintable(name));
    QVERIFY(control->isVisible());
    QTEST(control->isEnabled(), "enabled");
}

void TestWindowsJob::clipBecomesXvidAvi()
{
    WindowFixture w;
    QVERIFY(w.show());
    const QString input = clip(QStringLiteral("mp4-sound.mp4"));
    const QString avi = output(QStringLiteral("through the window.avi"));
    w.driver.setPaths(QDir::toNativeSeparators(input), QDir::toNativeSeparators(avi));
    QVERIFY(w.driver.startAndWait(120000));

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is complete"));
    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("Converting is complete"));
    const Probe result = probe(avi);
    QVERIFY(result.ok);
    QCOMPARE(result.codecName, QStringLiteral("mpeg4"));
    QCOMPARE(result.codecTag, QStringLiteral("xvid"));
    QCOMPARE(result.audioCodecName, QStringLiteral("mp3"));
    QVERIFY(QFileInfo::exists(input));
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    // The desktop heard of the job with the paths as the window shows them, made whole (the
    // clips' paths have no drive), and of its end once.
    const auto shown = [](const QString &path) {
        return Platform::shownPath(QFileInfo(path).absoluteFilePath());
    };
    QCOMPARE(w.desktop->startedInputs(), QStringList{shown(input)});
    QVERIFY(!w.desktop->progress().isEmpty());
    QCOMPARE(w.desktop->endings().size(), 1);
    QCOMPARE(w.desktop->endings()[0].report.ending, JobRules::FinalReport::Ending::Complete);
    QCOMPARE(w.desktop->endings()[0].outputPath, shown(avi));
}

void TestWindowsJob::stopLeavesReadableFile()
{
    WindowFixture w;
    QVERIFY(w.show());
    const QString avi = output(QStringLiteral("stopped through the window.avi"));
    w.driver.setPaths(clip(QStringLiteral("long.mkv")), avi);
    w.driver.click("StartButton");
    QTRY_COMPARE_WITH_TIMEOUT(w.driver.startButton()->text(), QStringLiteral("Stop"), 20000);
    // Stopped once the encoder has written some of the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(avi).size() > 100000, 60000);
    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(10000));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    const Probe stopped = probe(avi);
    QVERIFY(stopped.ok);
    QCOMPARE(stopped.codecName, QStringLiteral("mpeg4"));
    QVERIFY2(stopped.duration > 0, qPrintable(QString::number(stopped.duration)));
}

void TestWindowsJob::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QTEST_MAIN(TestWindowsJob)
#include "test_windowsjob.moc"
