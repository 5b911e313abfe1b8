// An old output the user agreed to replace, with Debian's real FFmpeg: it is given up only for a
// new file that plays, whenever the job is stopped, however the encoder ends and whatever becomes
// of the input on the way.

#include "conversion/convertstate.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace TestSupport;

namespace {
const QByteArray Old = QByteArrayLiteral("the old file, the only copy");

QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// The real FFmpeg the window's job runs: its child named so.
qint64 runningEncoder()
{
    for (const qint64 pid : childProcesses())
        if (processName(pid) == u"ffmpeg")
            return pid;
    return 0;
}
} // namespace

class TestOldFileSurvives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void earlyStopKeepsTheOldFileUnlessTheNewOnePlays_data();
    void earlyStopKeepsTheOldFileUnlessTheNewOnePlays();
    void stalledEncoderEndedByForceKeepsTheOldFile();
    void inputBrokenHalfWayIsAFailure_data();
    void inputBrokenHalfWayIsAFailure();

private:
    QTemporaryDir m_dir;
    QString m_mp4;
    QString m_folder;
    QString m_output;
};

void TestOldFileSurvives::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("Debian's ffmpeg is not installed");
    QVERIFY(m_dir.isValid());
    // Long enough that every job here ends in the middle of the encode.
    m_mp4 = m_dir.filePath(QStringLiteral("long clip.mp4"));
    QVERIFY(generateClip(
        m_mp4, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=640x480:rate=25:duration=120"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:duration=120"), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                QStringLiteral("-c:a"), QStringLiteral("aac")}));
}

void TestOldFileSurvives::init()
{
    m_folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                              QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(m_folder));
    m_output = m_folder + QStringLiteral("/old.avi");
    QVERIFY(writeFile(m_output, Old));
}

void TestOldFileSurvives::earlyStopKeepsTheOldFileUnlessTheNewOnePlays_data()
{
    QTest::addColumn<int>("stopAfterMs"); // after the encoder has started
    // Stopped in its first moments, FFmpeg closed an AVI of a header and a few sound frames,
    // without one video frame, and the old file was deleted for it.
    for (const int ms : {0, 10, 25, 50, 100, 400})
        QTest::addRow("%d ms", ms) << ms;
}

void TestOldFileSurvives::earlyStopKeepsTheOldFileUnlessTheNewOnePlays()
{
    QFETCH(int, stopAfterMs);
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(m_mp4, m_output);
    connect(&w.form, &TMainForm::jobStepReached, this, [&](TMainForm::JobStep step) {
        if (step == TMainForm::JobStep::EncoderStarted)
            QTimer::singleShot(stopAfterMs, &w.form, [&] { w.driver.click("StartButton"); });
    });

    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(30000));

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(hiddenFiles(m_folder), QStringList());
    const bool oldBack = readFile(m_output) == Old;
    const bool newPlays = !oldBack && plays(m_output);
    qInfo("stopped %d ms after the encoder started: %s", stopAfterMs,
          oldBack    ? "the old file is back"
          : newPlays ? "a new file that plays"
                     : "neither");
    QVERIFY2(oldBack || newPlays, "the old file is gone for a new one that does not play");
}

void TestOldFileSurvives::stalledEncoderEndedByForceKeepsTheOldFile()
{
    // An FFmpeg that cannot finish within the grace (a hung network share, a stopped process) is
    // ended by force: what it leaves has no index and no duration, and the old file was deleted
    // for it.
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(m_mp4, m_output);
    w.driver.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_output).size() > 100 * 1024, 60000);
    const qint64 encoder = runningEncoder();
    QVERIFY(encoder > 0);
    QCOMPARE(::kill(pid_t(encoder), SIGSTOP), 0);

    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(30000));

    QVERIFY(waitProcessGone(encoder, 5000));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(readFile(m_output), Old);
    QCOMPARE(hiddenFiles(m_folder), QStringList());
}

void TestOldFileSurvives::inputBrokenHalfWayIsAFailure_data()
{
    QTest::addColumn<QString>("container");
    QTest::newRow("mp4") << "mp4";
    QTest::newRow("mkv") << "mkv";
}

void TestOldFileSurvives::inputBrokenHalfWayIsAFailure()
{
    // The input cut short while it is converted (a card pulled, a network mount that dies):
    // FFmpeg says "partial file" and still ends with 0; the job said "Converting is complete" for
    // a third of the film and deleted the old file.
    QFETCH(QString, container);
    const QString input = m_folder + QStringLiteral("/breaking.") + container;
    QVERIFY(QFile::copy(container == u"mp4" ? m_mp4 : QStringLiteral(VANTREL_LONG_CLIP), input));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(input, m_output);
    w.driver.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_output).size() > 100 * 1024, 60000);
    QFile cut(input);
    QVERIFY(cut.resize(cut.size() / 3));

    QVERIFY(w.driver.waitJobEnded(120000));

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, Dialogs::Kind::Error);
    qInfo("reported: %s", qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Converting failed\n")),
             qPrintable(messages[0].text));
    QCOMPARE(readFile(m_output), Old);
    QCOMPARE(hiddenFiles(m_folder), QStringList());
}

QTEST_MAIN(TestOldFileSurvives)
#include "test_oldfilesurvives.moc"
