// Real conversions on Windows with the FFmpeg the program ships (ffmpeg.exe beside this test),
// run as the program runs its encoder: the program's own command, through the encoder run. Each
// result is read here with the ffprobe.exe beside it, and left in VANTREL_CONVERSIONS for the
// build machine's own ffprobe (windows/probeconversions.cmake) to read again.

#include "conversion/encodercontract.h"
#include "conversion/encoderrun.h"
#include "support/files.h"
#include "support/guardedrun.h"
#include "support/processes.h"
#include "support/realencoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

namespace {

using Run = GuardedRun;

QString conversionsFolder()
{
    return QStringLiteral(VANTREL_CONVERSIONS);
}

} // namespace

class TestWindowsConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clipBecomesXvidAvi_data();
    void clipBecomesXvidAvi();
    void stopInTheMiddleLeavesReadableFile();
    void killedOwnerStillLeavesReadableFile();
};

void TestWindowsConversion::initTestCase()
{
    qRegisterMetaType<RunOutcome>();
    QVERIFY2(QFileInfo(EncoderContract::locate(EncoderContract::programFolder())).isFile(),
             "ffmpeg.exe must stand beside this test");
    QVERIFY2(QDir(QStringLiteral(VANTREL_CLIPS)).exists(), "the build makes the clips");
    QVERIFY(QDir().mkpath(conversionsFolder()));
}

void TestWindowsConversion::clipBecomesXvidAvi_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("audio"); // the codec of the AVI's sound; empty for a silent clip
    // The clips the build made with the build machine's FFmpeg, one per kind of file users bring;
    // their names say whether they have sound.
    const QFileInfoList clips =
        QDir(QStringLiteral(VANTREL_CLIPS)).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &clip : clips) {
        if (clip.baseName() == u"long")
            continue;
        const bool sound = clip.baseName().endsWith(QStringLiteral("-sound"));
        QTest::newRow(qPrintable(clip.fileName()))
            << clip.absoluteFilePath() << (sound ? QStringLiteral("mp3") : QString());
    }
}

void TestWindowsConversion::clipBecomesXvidAvi()
{
    QFETCH(QString, clip);
    QFETCH(QString, audio);
    // The extension of the input stays in the name, so that two clips never share an output.
    const QString output =
        QDir(conversionsFolder()).filePath(QFileInfo(clip).fileName() + QStringLiteral(".avi"));
    QFile::remove(output);

    Run r;
    QElapsedTimer timer;
    timer.start();
    r.start(clip, output);
    QVERIFY(r.waitFinished(120000));
    qInfo("%s converted in %lld ms", qPrintable(QFileInfo(clip).fileName()), timer.elapsed());
    const RunOutcome outcome = r.outcome();
    QVERIFY2(outcome.ending == RunOutcome::Ending::Succeeded,
             qPrintable(r.reader.text().right(2000)));
    QCOMPARE(newFileAt(output), AviProbe::Verdict::Plays);
    // FFmpeg's text reached the reader whole: the duration line the progress watch needs.
    QVERIFY(r.reader.text().contains(QStringLiteral("Duration: ")));

    const Probe result = probe(output);
    QVERIFY(result.ok);
    QCOMPARE(result.formatName, QStringLiteral("avi"));
    QCOMPARE(result.codecName, QStringLiteral("mpeg4"));
    QCOMPARE(result.codecTag, QStringLiteral("xvid"));
    QCOMPARE(result.audioCodecName, audio);
    QVERIFY2(qAbs(result.duration - probe(clip).duration) <= 0.2,
             qPrintable(QString::number(result.duration)));
}

void TestWindowsConversion::stopInTheMiddleLeavesReadableFile()
{
    const QString clip = QDir(QStringLiteral(VANTREL_CLIPS)).filePath(QStringLiteral("long.mkv"));
    const QString output = QDir(conversionsFolder()).filePath(QStringLiteral("stopped.avi"));
    QFile::remove(output);

    Run r;
    r.start(clip, output);
    // Stopped once FFmpeg has written some of the file.
    QTRY_VERIFY_WITH_TIMEOUT(r.reader.text().contains(QStringLiteral("time=00:00:0")), 60000);
    QElapsedTimer sinceStop;
    sinceStop.start();
    r.run.requestStop();
    QVERIFY(r.waitFinished(10000));
    qInfo("stopped by a q: the run ended %lld ms after the request", sinceStop.elapsed());
    const RunOutcome outcome = r.outcome();
    // FFmpeg ends by itself on the q, as after a finished file.
    QCOMPARE(outcome.ending, RunOutcome::Ending::Succeeded);
    QCOMPARE(newFileAt(output), AviProbe::Verdict::Plays);
    // A readable AVI has its index, and ffprobe gives its duration; a killed one has none.
    const Probe stopped = probe(output);
    QVERIFY(stopped.ok);
    QCOMPARE(stopped.codecName, QStringLiteral("mpeg4"));
    QVERIFY2(stopped.duration > 0, qPrintable(QString::number(stopped.duration)));
}

void TestWindowsConversion::killedOwnerStillLeavesReadableFile()
{
    // The program ended by force in the middle of replacing a file: its guard asks FFmpeg to
    // finish as a Stop would, so the new file is readable, and the old one, given up for it, is
    // not left hidden beside it.
    const QString clip = QDir(QStringLiteral(VANTREL_CLIPS)).filePath(QStringLiteral("long.mkv"));
    const QDir conversions(conversionsFolder());
    const QString name = QStringLiteral("owner killed.avi");
    const QString output = conversions.filePath(name);
    const QStringList hiddenPattern{u'.' + name + QStringLiteral(".replaced-*")};
    for (const QString &left : conversions.entryList(hiddenPattern, QDir::Files | QDir::Hidden))
        QFile::remove(conversions.filePath(left));
    QFile old(output);
    QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("the old file");
    old.close();

    QProcess owner;
    owner.start(EncoderContract::programFolder() + QStringLiteral("encoderowner.exe"),
                {clip, output, QStringLiteral("replace")});
    QVERIFY(owner.waitForStarted());
    // Killed once FFmpeg has written some of the new file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 100000, 60000);
    qint64 encoder = 0;
    for (const qint64 child : childProcesses(owner.processId()))
        if (processName(child).compare(QStringLiteral("ffmpeg.exe"), Qt::CaseInsensitive) == 0)
            encoder = child;
    QVERIFY(encoder > 0);
    owner.kill();
    QVERIFY(owner.waitForFinished());
    QElapsedTimer sinceKill;
    sinceKill.start();
    QVERIFY(waitProcessGone(encoder, 5000));
    qInfo("owner killed: FFmpeg ended %lld ms later", sinceKill.elapsed());

    // The guard settles the old file once the encoder has ended.
    QTRY_VERIFY(conversions.entryList(hiddenPattern, QDir::Files | QDir::Hidden).isEmpty());
    const Probe left = probe(output);
    QVERIFY(left.ok);
    QCOMPARE(left.codecName, QStringLiteral("mpeg4"));
    QVERIFY2(left.duration > 0, qPrintable(QString::number(left.duration)));
}

QTEST_GUILESS_MAIN(TestWindowsConversion)
#include "test_windowsconversion.moc"
