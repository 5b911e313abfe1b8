// How far the encoder got, read from its text: the recorded conversions of every container the
// open dialog offers, lines of our own, and Debian's FFmpeg on an input cut short under it.

#include "conversion/encodedextent.h"
#include "conversion/jobrules.h"
#include "support/files.h"
#include "support/guardedrun.h"
#include "support/realencoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

// Feeds text to an extent in pieces of a size, or of sizes that change, as pipes cut it.
EncodedExtent fed(const QString &text, qsizetype pieceSize)
{
    EncodedExtent extent;
    qsizetype step = pieceSize;
    for (qsizetype at = 0; at < text.size(); at += step) {
        if (pieceSize == 0)
            step = 1 + at % 37; // odd sizes, each different
        extent.append(QStringView(text).mid(at, step));
    }
    return extent;
}

const char *const ValidConversions[] = {
    "avi-to-avi",  "flv-to-avi",        "mkv-to-avi",    "mp4-to-avi",           "mpg-to-avi",
    "webm-to-avi", "mkv-without-start", "hundred-hours", "raw-h264-no-duration",
};

} // namespace

class TestEncodedExtent : public QObject
{
    Q_OBJECT

private slots:
    void recordedConversions_data();
    void recordedConversions();
    void lines_data();
    void lines();
    void longLinesAreCut();
    void inputCutShortUnderTheEncoder();
};

void TestEncodedExtent::recordedConversions_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::addColumn<bool>("cutShort");

    for (const char *version : {"ffmpeg-5.1", "ffmpeg-7.1"}) {
        const QString folder = QStringLiteral(VANTREL_FIXTURES "/") + QLatin1String(version);
        const auto add = [&](const QString &name, bool cutShort) {
            for (const qsizetype pieceSize : {qsizetype(1024), qsizetype(0)})
                QTest::addRow("%s %s, pieces of %s", version, qPrintable(name),
                              pieceSize ? "1024" : "odd sizes")
                    << folder + u'/' + name + QStringLiteral(".log") << pieceSize << cutShort;
        };
        // Every valid conversion ends within the tolerance of its input's duration.
        for (const char *name : ValidConversions)
            add(QLatin1String(name), false);
        // The disk filled at 16 s of 30: the rule tells it apart.
        add(QStringLiteral("full-disk"), true);
    }
}

void TestEncodedExtent::recordedConversions()
{
    QFETCH(QString, log);
    QFETCH(qsizetype, pieceSize);
    const QString text = QString::fromUtf8(readFile(log));
    QVERIFY(!text.isEmpty());

    const EncodedExtent extent = fed(text, pieceSize);
    QVERIFY(extent.encodedMs() > 0);
    // However the text was cut, the figures are those of the whole text.
    const EncodedExtent whole = fed(text, text.size());
    QCOMPARE(extent.inputDurationMs(), whole.inputDurationMs());
    QCOMPARE(extent.encodedMs(), whole.encodedMs());
    // Raw H.264 has no duration to measure against; all the others announce theirs.
    QCOMPARE(extent.inputDurationMs() < 0, log.endsWith(QStringLiteral("no-duration.log")));
    QTEST(JobRules::cutShort(extent.inputDurationMs(), extent.encodedMs()), "cutShort");
}

void TestEncodedExtent::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("inputDurationMs");
    QTest::addColumn<qint64>("encodedMs");

    const QString input = QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\n");
    const QString progress =
        QStringLiteral("frame=  250 fps=0.0 q=2.0 size=  512kB time=%1 bitrate= 1.0kbits/s\r");

    QTest::newRow("duration and position")
        << input + QStringLiteral("  Duration: 00:05:00.04, start: 0.000000, bitrate: 1 kb/s\n") +
               progress.arg(QStringLiteral("00:01:42.04"))
        << qint64(300040) << qint64(102040);
    QTest::newRow("hours beyond two digits")
        << input + QStringLiteral("  Duration: 100:00:00.00, start: 0.0\n") +
               progress.arg(QStringLiteral("99:59:59.96"))
        << qint64(360000000) << qint64(359999960);
    QTest::newRow("no duration") << input + QStringLiteral("  Duration: N/A, bitrate: N/A\n")
                                 << qint64(-1) << qint64(-1);
    // FFmpeg's guess from the bitrate says it is a guess before the input's description.
    QTest::newRow("estimated duration")
        << QStringLiteral("[mp3 @ 0x55d0] Estimating duration from bitrate, this may be "
                          "inaccurate\n") +
               input + QStringLiteral("  Duration: 00:05:00.00, start: 0.0\n")
        << qint64(-1) << qint64(-1);
    QTest::newRow("a second input's duration")
        << input + QStringLiteral("  Duration: 00:00:10.00, start: 0.0\n") +
               QStringLiteral("Input #1, wav, from 'b.wav':\n  Duration: 00:10:00.00\n")
        << qint64(10000) << qint64(-1);
    QTest::newRow("first input's later durations")
        << input + QStringLiteral("  Duration: 00:00:10.00, start: 0.0\n") +
               QStringLiteral("    Chapter #0:0: start 0.000000, end 5.000000\n"
                              "  Duration: 00:20:00.00\n")
        << qint64(10000) << qint64(-1);
    QTest::newRow("duration outside an input")
        << QStringLiteral("  Duration: 00:00:10.00, start: 0.0\n") << qint64(-1) << qint64(-1);
    QTest::newRow("stream tag of the same name")
        << input + QStringLiteral("    Metadata:\n      DURATION        : 00:00:10.02\n"
                                  "  Duration: 00:00:09.00, start: 0.0\n")
        << qint64(9000) << qint64(-1);
    QTest::newRow("the greatest position")
        << progress.arg(QStringLiteral("00:00:08.00")) + progress.arg(QStringLiteral("00:00:07.50"))
        << qint64(-1) << qint64(8000);
    QTest::newRow("no position yet, and a negative one")
        << progress.arg(QStringLiteral("N/A")) + progress.arg(QStringLiteral("-00:00:00.02"))
        << qint64(-1) << qint64(-1);
    QTest::newRow("position of sound only")
        << QStringLiteral("size=     256kB time=00:00:03.5 bitrate= 599.2kbits/s speed=9x\n")
        << qint64(-1) << qint64(3500);
    QTest::newRow("position cut off")
        << progress.arg(QStringLiteral("00:00:")) << qint64(-1) << qint64(-1);
    // A file name is no progress line, whatever it holds.
    QTest::newRow("time= in a file name")
        << QStringLiteral("Output #0, avi, to 'time=99:00:00.00.avi':\n") << qint64(-1)
        << qint64(-1);
}

void TestEncodedExtent::lines()
{
    QFETCH(QString, text);
    for (const qsizetype pieceSize : {text.size(), qsizetype(1), qsizetype(0)}) {
        const EncodedExtent extent = fed(text, pieceSize);
        QTEST(extent.inputDurationMs(), "inputDurationMs");
        QTEST(extent.encodedMs(), "encodedMs");
    }
}

void TestEncodedExtent::longLinesAreCut()
{
    // An encoder that writes megabytes without a line's end, with a position in the middle that
    // has no line start to belong to, leaves the next line readable.
    EncodedExtent extent;
    const QString junk(100000, u'x');
    for (int i = 0; i < 100; ++i)
        extent.append(junk);
    extent.append(QStringLiteral(" frame= 1 time=00:09:00.00 "));
    extent.append(junk);
    extent.append(QStringLiteral("\rframe=  25 fps=0.0 q=2.0 time=00:00:01.00 bitrate=1\r"));
    QCOMPARE(extent.encodedMs(), 1000);
    extent.clear();
    QCOMPARE(extent.encodedMs(), -1);
}

void TestEncodedExtent::inputCutShortUnderTheEncoder()
{
    // FFmpeg reads an input that loses its end under it as far as it goes, says so and still ends
    // with exit code 0.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("long.mp4"));
    const QString output = dir.filePath(QStringLiteral("long.avi"));
    QVERIFY(
        generateClip(input, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=320x240:rate=25:duration=300"),
                             QStringLiteral("-c:v"), QStringLiteral("libx264"),
                             QStringLiteral("-preset"), QStringLiteral("ultrafast")}));
    const qint64 inputSize = QFileInfo(input).size();

    GuardedRun run;
    run.start(input, output);
    // A moment after the start: the encoder has read the input's description and begun its file,
    // far from a third of the input.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(output), 60000);
    QVERIFY(QFile::resize(input, inputSize / 3));
    QVERIFY(run.waitFinished(120000));

    const RunOutcome outcome = run.outcome();
    qInfo("exit code %d; input %lld ms, encoded %lld ms; last words: %s", outcome.exitCode,
          outcome.inputDurationMs, outcome.encodedMs, qPrintable(outcome.reasonLine));
    QCOMPARE(outcome.ending, RunOutcome::Ending::Succeeded);
    QCOMPARE(outcome.inputDurationMs, 300000);
    QVERIFY(outcome.encodedMs > 0);
    QVERIFY(outcome.encodedMs < 200000);
    QVERIFY(!outcome.reasonLine.isEmpty());

    const JobRules::FinalReport report =
        JobRules::finalReport(csConverting, outcome, newFileAt(output));
    QCOMPARE(report.ending, JobRules::FinalReport::Ending::Failed);
    QCOMPARE(report.reason, outcome.reasonLine);
    QVERIFY(!report.keepsNewOutput);
}

QTEST_GUILESS_MAIN(TestEncodedExtent)
#include "test_encodedextent.moc"
