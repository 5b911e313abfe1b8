// Progress of real conversions by Debian's FFmpeg, as the window shows it.

#include "conversion/timeconversions.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/mainunit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Notes the status line each time it has changed by the delivery of the next event, so the texts
// the job and the watch write between two events are seen in their order.
class StatusRecorder final : public QObject
{
public:
    // The driver is kept by reference, so the recorder must be destroyed before the window fixture
    // that owns it. In convert() it is declared after the fixture and therefore goes first.
    explicit StatusRecorder(const WindowDriver &driver) : m_driver(driver)
    {
        // A filter on the application object sees events for every object in the main thread, so
        // no single widget has to be watched.
        qApp->installEventFilter(this);
    }
    ~StatusRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *) override
    {
        // The filter runs before the receiver handles the event, so this notes what earlier events
        // left behind. Returning false then lets the event through unchanged.
        note();
        return false;
    }

    void note()
    {
        const QString label = m_driver.statusLabel();
        // Only a repeat of the last entry is dropped: A, A, B, A is kept as A, B, A. The empty
        // check must come first, as last() needs an entry.
        if (labels.isEmpty() || labels.last() != label)
            labels << label;
        const QString panel = m_driver.statusPanel();
        if (panels.isEmpty() || panels.last() != panel)
            panels << panel;
    }

    QStringList labels;
    QStringList panels;

private:
    const WindowDriver &m_driver;
};

const QString ConvertingPanel = QStringLiteral("Status: Converting media file...");

// Makes FFmpeg input arguments for a generated picture and a tone of equal length, so no sample
// media is needed. Codec options must be appended after them, since they apply to the output.
QStringList lavfiClip(int seconds)
{
    const QString duration = QString::number(seconds);
    return {QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=25:duration=") + duration,
            QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=duration=") + duration};
}

QStringList args(const char *text)
{
    // Splits at every single space, so an argument cannot itself hold a space, and a doubled space
    // would yield an empty argument.
    return QString::fromLatin1(text).split(u' ');
}

} // namespace

class TestConversionProgress final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyOfferedContainerShowsProgress_data();
    void everyOfferedContainerShowsProgress();
    void tenSecondClipEndsWithFullBar();

private:
    // The values outlive the window they were read from. The -1 defaults match no real duration,
    // so a conversion that did not finish fails the first comparison, before labels.last() is
    // called on an empty list.
    struct Converted {
        int maximum = -1;
        int position = -1;
        QStringList labels;
        QStringList panels;
        QList<ScriptedDialogs::Shown> dialogs;
        TestSupport::Probe output;
    };
    Converted convert(const QString &input);

    // Shared by all tests and rows, so each needs its own input file name.
    QTemporaryDir m_folder;
};

void TestConversionProgress::initTestCase()
{
    // A skip here skips every test in the class, not just this function.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        QSKIP("Debian's ffmpeg and ffprobe are not on the PATH");
    QVERIFY(m_folder.isValid());
}

void TestConversionProgress::cleanup()
{
    // Runs after each test and each data row, so a window left open fails the one that left it.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

TestConversionProgress::Converted TestConversionProgress::convert(const QString &input)
{
    WindowFixture w;
    w.form.show();
    // The suffix goes after the whole name: clip.avi becomes clip.avi-out.avi, so even an AVI
    // input is never its own output.
    const QString output =
        m_folder.filePath(QFileInfo(input).fileName() + QStringLiteral("-out.avi"));
    w.driver.setPaths(input, output);

    StatusRecorder recorder(w.driver);
    Converted converted;
    if (!w.driver.startAndWait(120000))
        return converted;
    // The recorder only notes when an event arrives, so texts written during the last one would be
    // missed without this call.
    recorder.note();
    converted.maximum = w.driver.progressBar()->maximum();
    converted.position = w.driver.progressBar()->position();
    converted.labels = recorder.labels;
    converted.panels = recorder.panels;
    converted.dialogs = w.dialogs.shown();
    converted.output = TestSupport::probe(output);
    return converted;
}

void TestConversionProgress::everyOfferedContainerShowsProgress_data()
{
    // Column names and types must match the QFETCH calls in the test function.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("clipArgs");

    QTest::newRow("FLV: Sorenson H.263 and MP3")
        << "clip.flv" << lavfiClip(4) + args("-c:v flv1 -c:a libmp3lame");
    QTest::newRow("AVI: Xvid and MP3")
        << "clip.avi" << lavfiClip(4) + args("-c:v mpeg4 -vtag xvid -c:a libmp3lame");
    QTest::newRow("MP4: H.264 and AAC")
        << "clip.mp4" << lavfiClip(4) + args("-c:v libx264 -preset ultrafast -c:a aac");
    QTest::newRow("MPG: MPEG-1 video and MPEG audio layer 2")
        << "clip.mpg" << lavfiClip(4) + args("-c:v mpeg1video -c:a mp2");
    QTest::newRow("MKV: H.264 and AC-3")
        << "clip.mkv" << lavfiClip(4) + args("-c:v libx264 -preset ultrafast -c:a ac3");
    QTest::newRow("WebM: VP9 and Opus")
        << "clip.webm"
        << lavfiClip(4) + args("-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus");
    // FFmpeg writes this file's duration line without a start field.
    QTest::newRow("MKV whose duration line has no start field")
        << "nostart.mkv"
        << args("-f lavfi -i color=black:size=16x16:rate=1:duration=60 -c:v libx264 -preset "
                "ultrafast");
}

void TestConversionProgress::everyOfferedContainerShowsProgress()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, clipArgs);

    const QString input = m_folder.filePath(fileName);
    QVERIFY(TestSupport::generateClip(input, clipArgs));
    const TestSupport::Probe probe = TestSupport::probe(input);
    QVERIFY(probe.ok);
    // FFmpeg's duration line rounds to hundredths; the watch keeps whole seconds.
    const int seconds = int(std::floor(probe.duration + 0.005));

    const Converted converted = convert(input);
    QCOMPARE(converted.maximum, seconds);
    QCOMPARE(converted.position, seconds);
    // Any elapsed time will do, but the total must be the expected one. It is escaped so that it
    // matches literally.
    const QRegularExpression progressLine(
        QStringLiteral("^Converting media file: "
                       "\\d\\d:\\d\\d:\\d\\d of ") +
        QRegularExpression::escape(TimeText::fromSeconds(seconds)) + u'$');
    QVERIFY2(converted.labels.indexOf(progressLine) >= 0, qPrintable(converted.labels.join(u'|')));
    QVERIFY(converted.panels.contains(ConvertingPanel));
    QCOMPARE(converted.labels.last(), QStringLiteral("Converting is complete"));
    QVERIFY(converted.output.ok);
}

void TestConversionProgress::tenSecondClipEndsWithFullBar()
{
    const QString input = m_folder.filePath(QStringLiteral("ten.mp4"));
    QVERIFY(TestSupport::generateClip(input, lavfiClip(10) + args("-c:v libx264 -preset ultrafast "
                                                                  "-c:a aac")));

    const Converted converted = convert(input);
    QCOMPARE(converted.maximum, 10);
    QCOMPARE(converted.position, 10);
    // The last progress comes before the completion texts, and nothing comes between.
    QCOMPARE(converted.labels.mid(converted.labels.size() - 2),
             QStringList({QStringLiteral("Converting media file: 00:00:10 of 00:00:10"),
                          QStringLiteral("Converting is complete")}));
    QCOMPARE(converted.panels.mid(converted.panels.size() - 2),
             QStringList({ConvertingPanel, QStringLiteral("Status: Converting is complete")}));
    const QList<ScriptedDialogs::Shown> messages = converted.dialogs;
    // This must precede messages[0]: a failed comparison leaves the function before an empty list
    // is indexed.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("Converting is complete"));
}

QTEST_MAIN(TestConversionProgress)
#include "test_conversionprogress.moc"
