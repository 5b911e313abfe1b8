// The probe of a new output file, on files Debian's FFmpeg writes, on the same cut and spoiled, on
// files of our own writer that FFmpeg writes only when they are large, and on FFmpeg stopped and
// killed early.

#include "conversion/aviprobe.h"
#include "conversion/encodercontract.h"
#include "support/files.h"
#include "support/platformtraits.h"
#include "support/realencoder.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cstring>

using namespace TestSupport;
using Verdict = AviProbe::Verdict;

namespace {

// A file in memory that counts what the probe reads and notes any read outside it.
struct MemoryFile {
    QByteArray bytes;
    int reads = 0;
    quint64 bytesRead = 0;
    // Stays set once any read has gone out of range, so a test can check it after the verdict,
    // even when the probe coped with the refused read.
    bool outside = false;

    // The read callback handed to AviProbe::examine, with the MemoryFile itself as source. Both
    // counters rise before the range check, so refused reads count towards the limits too.
    static bool readAt(void *source, std::uint64_t offset, void *buffer, std::size_t count)
    {
        auto &file = *static_cast<MemoryFile *>(source);
        ++file.reads;
        file.bytesRead += count;
        // The offset is compared first because the subtraction after it would wrap round for an
        // offset past the end. With 10 bytes, a read of 4 at offset 8 is refused, as only 2 are
        // left.
        if (offset > std::uint64_t(file.bytes.size()) ||
            count > std::uint64_t(file.bytes.size()) - offset) {
            file.outside = true;
            return false;
        }
        std::memcpy(buffer, file.bytes.constData() + offset, count);
        return true;
    }

    Verdict examine() { return AviProbe::examine(readAt, this, std::uint64_t(bytes.size())); }
};

// Shifts the bytes out lowest first, so the result does not depend on the machine's own byte
// order: 1000 (0x3E8) becomes E8 03 00 00.
QByteArray le32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

// A chunk as RIFF writes it: its name, its size, its data and the even padding.
QByteArray chunk(const char *id, const QByteArray &data)
{
    // The size field leaves out the padding: 7 bytes of data give a size of 7 but take 16 bytes in
    // the file, 8 of header, 7 of data and 1 of padding.
    QByteArray out = QByteArray(id, 4) + le32(quint32(data.size())) + data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

// A list is a chunk whose data begins with a four-letter type, so its size counts those four
// bytes: a list without children has size 4, not 0.
QByteArray list(const char *id, const char *type, const QByteArray &children)
{
    return chunk(id, QByteArray(type, 4) + children);
}

// A stream list whose header names its type; the rest of the header does not matter here.
QByteArray streamList(const char *type)
{
    return list("LIST", "strl",
                chunk("strh", QByteArray(type, 4) + QByteArray(52, '\0')) +
                    chunk("strf", QByteArray(40, '\0')));
}

// Builds the header list with one stream list per type. The order matters, since frames name their
// stream by its position: after {"auds", "vids"} the video frames are 01dc, not 00dc.
QByteArray header(const QList<const char *> &streamTypes)
{
    QByteArray streams = chunk("avih", QByteArray(56, '\0'));
    for (const char *type : streamTypes)
        streams += streamList(type);
    return list("LIST", "hdrl", streams);
}

QByteArray frame(const char *id, int size = 100)
{
    return chunk(id, QByteArray(size, '\x55'));
}

// The first AVI RIFF around a header and the movie list's chunks.
QByteArray aviFile(const QByteArray &hdrl, const QByteArray &movi)
{
    return list("RIFF", "AVI ",
                hdrl + list("LIST", "movi", movi) + chunk("idx1", QByteArray(16, 0)));
}

// Overwrites the four size bytes at sizeOffset with FF, as if the writer had never come back to
// fill them in. The offset is that of the size field, not of the chunk's name; the file keeps its
// length.
QByteArray unpatched(QByteArray file, qsizetype sizeOffset)
{
    file.replace(sizeOffset, 4, QByteArray(4, '\xFF'));
    return file;
}

// The offset of a chunk's name in a file, searched from its start.
qsizetype offsetOf(const QByteArray &file, const char *id, qsizetype from = 0)
{
    // A plain byte search that knows nothing of chunk borders, so it could also match inside data;
    // it gives -1 when the name is absent.
    return file.indexOf(QByteArray(id, 4), from);
}

// The real encoder converting the long clip as a job does, started at normal priority.
void startConversion(QProcess &ffmpeg, const QString &output)
{
    // FFmpeg's errors go to the test's own error output, while its standard output is dropped. The
    // call returns without waiting, so callers check waitForStarted() themselves.
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                             QStringLiteral("error"), QStringLiteral("-y")}
                     << EncoderContract::arguments(QStringLiteral(VANTREL_LONG_CLIP), output));
}

} // namespace

// Most cases run the probe on a MemoryFile, which shows what was read as well as the verdict; the
// cases on real paths go through newFileAt(). The tests that stop or kill FFmpeg check the file
// with videoPackets() as a second opinion independent of the probe.
class TestAviProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realFiles_data();
    void realFiles();
    void readsLittle();
    void cutConversion_data();
    void cutConversion();
    void ownFiles_data();
    void ownFiles();
    void garbageNeverPlays();
    void pathOfMissingFile();
    void stoppedAtOnceHasNoPlayingFile();
    void killedMidConversionIsUnfinished();

private:
    QTemporaryDir m_dir;
    // The bytes of xvid.avi, read once in initTestCase(), which QTest runs before any data
    // function; the cut and garbage cases are all made from copies of it.
    QByteArray m_xvid;
};

void TestAviProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(generateClip(m_dir.filePath(QStringLiteral("xvid.avi")),
                         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=duration=2"), QStringLiteral("-c:v"),
                          QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("xvid"),
                          QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}));
    // No video input is given here, so this file is complete and yet has nothing to show, which
    // sets NoVideo apart from Unfinished.
    QVERIFY(generateClip(m_dir.filePath(QStringLiteral("sound.avi")),
                         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=duration=2"), QStringLiteral("-c:a"),
                          QStringLiteral("libmp3lame")}));
    m_xvid = readFile(m_dir.filePath(QStringLiteral("xvid.avi")));
    // Guards the fixed cuts made later, such as left(200): on a tiny file they could return the
    // whole of it and test nothing.
    QVERIFY(m_xvid.size() > 10000);
}

void TestAviProbe::realFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Verdict>("verdict");
    QTest::newRow("xvid conversion") << QStringLiteral("xvid.avi") << Verdict::Plays;
    QTest::newRow("sound only") << QStringLiteral("sound.avi") << Verdict::NoVideo;
}

void TestAviProbe::realFiles()
{
    QFETCH(QString, name);
    // QTEST compares with the named column of the current row, so the expected verdict needs no
    // QFETCH.
    QTEST(newFileAt(m_dir.filePath(name)), "verdict");
}

void TestAviProbe::readsLittle()
{
    // The first video frame is near the start of the movie list, and the tiling of the RIFFs
    // needs their headers only.
    MemoryFile file{m_xvid};
    QCOMPARE(file.examine(), Verdict::Plays);
    qInfo("%d reads, %llu bytes of %lld", file.reads, qulonglong(file.bytesRead),
          qlonglong(m_xvid.size()));
    // The limits do not grow with the file: a probe that walked every chunk or loaded the whole
    // clip would break them, even with the right verdict.
    QVERIFY2(file.reads <= 16, qPrintable(QString::number(file.reads)));
    QVERIFY2(file.bytesRead <= 65536, qPrintable(QString::number(file.bytesRead)));
    QVERIFY(!file.outside);
}

// Every row is expected to be Unfinished, including those where the first video frame is whole: a
// frame alone must not be enough for Plays when the RIFF sizes do not fit the file.
void TestAviProbe::cutConversion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const qsizetype movi = offsetOf(m_xvid, "movi");
    const qsizetype firstVideo = offsetOf(m_xvid, "00dc", movi);
    QVERIFY(movi > 0 && firstVideo > movi);
    // The size follows the four letters of the name, and the data begins 8 bytes after the name. A
    // frame of 101 bytes therefore ends, padding included, at firstVideo + 8 + 101 + 1, which is
    // where the row "after the first video frame" cuts.
    const quint32 firstVideoSize = qFromLittleEndian<quint32>(m_xvid.constData() + firstVideo + 4);

    QTest::newRow("inside the RIFF header") << m_xvid.left(10);
    QTest::newRow("inside the stream headers") << m_xvid.left(200);
    QTest::newRow("movie list begun, no frame yet") << m_xvid.left(movi + 4);
    QTest::newRow("inside the first video frame") << m_xvid.left(firstVideo + 20);
    QTest::newRow("after the first video frame")
        << m_xvid.left(firstVideo + 8 + firstVideoSize + (firstVideoSize & 1));
    QTest::newRow("just before the end") << m_xvid.left(m_xvid.size() - 1);
    // The RIFF is intact here, but one byte lies outside it, too few for a further chunk header.
    QTest::newRow("a byte too many") << m_xvid + '\0';
    QTest::newRow("RIFF size never patched") << unpatched(m_xvid, 4);
    // A list is laid out as LIST, size, type, so the size sits in the four bytes just before
    // "movi".
    QTest::newRow("movie list's size never patched") << unpatched(m_xvid, movi - 4);
}

void TestAviProbe::cutConversion()
{
    QFETCH(QByteArray, bytes);
    MemoryFile file{bytes};
    QCOMPARE(file.examine(), Verdict::Unfinished);
    QVERIFY(!file.outside);
}

void TestAviProbe::ownFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Verdict>("verdict");

    const QByteArray video = header({"vids"});
    const QByteArray soundThenVideo = header({"auds", "vids"});
    const QByteArray first = aviFile(video, frame("00dc"));
    const QByteArray second = list("RIFF", "AVIX", list("LIST", "movi", frame("00dc")));

    QTest::newRow("empty") << QByteArray() << Verdict::Empty;
    // OpenDML: over a gigabyte, FFmpeg goes on in further RIFFs, each closed as it starts the
    // next.
    QTest::newRow("two RIFFs") << first + second << Verdict::Plays;
    // The first RIFF is complete and holds a frame, so this row fails a probe that stops at the
    // first playable frame without checking the RIFFs after it.
    QTest::newRow("two RIFFs, second unpatched")
        << first + unpatched(second, 4) << Verdict::Unfinished;
    QTest::newRow("second RIFF not AVIX") << first + first << Verdict::Unfinished;
    QTest::newRow("uncompressed frame") << aviFile(video, frame("00db")) << Verdict::Plays;
    QTest::newRow("video is the second stream")
        << aviFile(soundThenVideo, frame("00wb") + frame("01dc")) << Verdict::Plays;
    // Stream 00 is the sound here, so a chunk named 00dc does not count as video although its last
    // two letters say so.
    QTest::newRow("frames of the other stream only")
        << aviFile(soundThenVideo, frame("00wb") + frame("00dc")) << Verdict::NoVideo;
    QTest::newRow("video frame of no size") << aviFile(video, frame("00dc", 0)) << Verdict::NoVideo;
    // Both odd sizes matter: the junk's 33 bytes are followed by a padding byte, and a walk that
    // forgot it would look for ix00 one byte too early.
    QTest::newRow("frame after junk and an index")
        << aviFile(video, chunk("JUNK", QByteArray(33, '\0')) + chunk("ix00", QByteArray(24, 0)) +
                              frame("00dc", 7))
        << Verdict::Plays;
    QTest::newRow("frame in a record list")
        << aviFile(video, list("LIST", "rec ", frame("01wb") + frame("00dc"))) << Verdict::Plays;
    QTest::newRow("empty record list, then a frame")
        << aviFile(video, list("LIST", "rec ", {}) + frame("00dc")) << Verdict::Plays;
    QTest::newRow("movie list without frames") << aviFile(video, {}) << Verdict::NoVideo;
    QTest::newRow("no stream header") << aviFile(header({}), frame("00dc")) << Verdict::NoVideo;
    QTest::newRow("movie before the header")
        << list("RIFF", "AVI ", list("LIST", "movi", frame("00dc")) + video) << Verdict::Unfinished;
    QTest::newRow("no movie list") << list("RIFF", "AVI ", video) << Verdict::Unfinished;
    QTest::newRow("not an AVI") << list("RIFF", "WAVE", video) << Verdict::Unfinished;
    // The frame claims 1000 bytes, while the list holds only 100 after the frame's header.
    QTest::newRow("frame's size past its list")
        << aviFile(video, QByteArray("00dc") + le32(1000) + QByteArray(100, 0))
        << Verdict::Unfinished;
    QTest::newRow("stream header's size past its list")
        << aviFile(
               list("LIST", "hdrl", list("LIST", "strl", QByteArray("strh") + le32(4000) + "vids")),
               frame("00dc"))
        << Verdict::Unfinished;
    // A list of size 0 has no room even for its type. A sound header and a frame follow, but the
    // verdict must still be Unfinished.
    QTest::newRow("zero-size list in the header")
        << aviFile(list("LIST", "hdrl", QByteArray("LIST") + le32(0)) + video, frame("00dc"))
        << Verdict::Unfinished;
    QTest::newRow("zero-size RIFF") << QByteArray("RIFF") + le32(0) << Verdict::Unfinished;
    // The file is 12 bytes long and claims almost 2 GiB, so the claimed size has to be held
    // against the real one before it is used.
    QTest::newRow("RIFF past the end")
        << QByteArray("RIFF") + le32(0x7FFFFFF0) + "AVI " << Verdict::Unfinished;
    QTest::newRow("shorter than a chunk header") << QByteArray("RIF") << Verdict::Unfinished;

    // Lists in lists far deeper than an AVI has: the frame inside is not where a frame goes.
    QByteArray nested = frame("00dc");
    // Each level adds 12 bytes, so the file stays near 24 kB while its depth would strain a probe
    // that recursed without a limit.
    for (int depth = 0; depth < 2000; ++depth)
        nested = list("LIST", "rec ", nested);
    QTest::newRow("deep nesting") << aviFile(video, nested) << Verdict::NoVideo;
    // More chunks before the first frame than an encoder ever writes: the probe gives up soon.
    QByteArray crowd;
    // The empty chunks take 8 bytes each, 1,600,000 in all. That is above the 1 MiB that
    // ownFiles() allows, so a probe reading every header would fail there even with the right
    // verdict.
    for (int i = 0; i < 200000; ++i)
        crowd += QByteArray("JUNK") + le32(0);
    QTest::newRow("endless junk before the frame")
        << aviFile(video, crowd + frame("00dc")) << Verdict::NoVideo;
}

void TestAviProbe::ownFiles()
{
    QFETCH(QByteArray, bytes);
    MemoryFile file{bytes};
    QTEST(file.examine(), "verdict");
    QVERIFY(!file.outside);
    // However many chunks, the reads stay few.
    QVERIFY2(file.bytesRead <= 1024 * 1024, qPrintable(QString::number(file.bytesRead)));
}

void TestAviProbe::garbageNeverPlays()
{
    // Random bytes, and a real file with random bytes written over parts of it.
    QRandomGenerator random(20240501);
    // The seed is fixed, so a failing round, whose number is in the message, comes out the same on
    // the next run.
    for (int round = 0; round < 2000; ++round) {
        // The upper bound is exclusive, so the cut is always at least one byte short of the real
        // file; even if the spoiling changed nothing, Plays would be wrong.
        QByteArray bytes = m_xvid.left(qsizetype(random.bounded(quint32(m_xvid.size()))));
        if (round % 2) {
            for (char &byte : bytes)
                byte = char(random.bounded(256));
        } else {
            // Even rounds keep most of the real structure and so get deeper into the probe than
            // pure noise. The cut may be empty, and then there is no byte to pick.
            for (int spoilt = 0; spoilt < 8 && !bytes.isEmpty(); ++spoilt)
                bytes[qsizetype(random.bounded(quint32(bytes.size())))] = char(random.bounded(256));
        }
        MemoryFile file{bytes};
        const Verdict verdict = file.examine();
        QVERIFY(!file.outside);
        QVERIFY2(verdict != Verdict::Plays, qPrintable(QString::number(round)));
    }
}

void TestAviProbe::pathOfMissingFile()
{
    QCOMPARE(newFileAt(m_dir.filePath(QStringLiteral("none.avi"))), Verdict::Empty);
    // A folder exists but has no bytes to probe, and it must give the same verdict as a missing
    // file.
    QCOMPARE(newFileAt(m_dir.path()), Verdict::Empty);
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("empty.avi")), {}));
    QCOMPARE(newFileAt(m_dir.filePath(QStringLiteral("empty.avi"))), Verdict::Empty);
}

void TestAviProbe::stoppedAtOnceHasNoPlayingFile()
{
    if (!terminateStopsConsolePrograms())
        QSKIP("FFmpeg is stopped by a signal here; on Windows by a q on its input");
    // Stopped within the first few milliseconds, FFmpeg closes a file with its header and perhaps
    // some sound but not a single video frame. Whether it has a frame yet depends on the moment, so
    // each try is judged against ffprobe, until one has none.
    const QString output = m_dir.filePath(QStringLiteral("stopped.avi"));
    for (int attempt = 0; attempt < 40; ++attempt) {
        // The wait below takes the file's appearance as its signal, so one left by the attempt
        // before would end it at once.
        QFile::remove(output);
        QProcess ffmpeg;
        startConversion(ffmpeg, output);
        QVERIFY(ffmpeg.waitForStarted());
        const QDeadlineTimer appears(10000);
        // Also ends when FFmpeg exits by itself or the ten seconds run out, so a failed start
        // cannot hang the test.
        while (!QFileInfo::exists(output) && !appears.hasExpired() &&
               ffmpeg.state() == QProcess::Running)
            QThread::usleep(200);
        ffmpeg.terminate();
        QVERIFY(ffmpeg.waitForFinished(30000));
        const Verdict verdict = newFileAt(output);
        const int packets = videoPackets(output);
        // This attempt came too late to show the case, but it still checks that a file closed
        // after a polite stop, with frames in it, counts as playing.
        if (packets > 0) {
            QCOMPARE(verdict, Verdict::Plays);
            continue;
        }
        // Empty is not accepted: by the time of the stop, FFmpeg should have put something in the
        // file.
        QVERIFY2(verdict == Verdict::NoVideo || verdict == Verdict::Unfinished,
                 qPrintable(QStringLiteral("attempt %1: %2 bytes, verdict %3")
                                .arg(attempt)
                                .arg(QFileInfo(output).size())
                                .arg(int(verdict))));
        return;
    }
    // Reached only when all 40 attempts had a frame; each of them passed its own check, but the
    // case without one never came up.
    QSKIP("FFmpeg always wrote a video frame before it was stopped on this machine");
}

void TestAviProbe::killedMidConversionIsUnfinished()
{
    const QString output = m_dir.filePath(QStringLiteral("killed.avi"));
    QProcess ffmpeg;
    startConversion(ffmpeg, output);
    QVERIFY(ffmpeg.waitForStarted());
    const QDeadlineTimer written(60000);
    // Waits for 300000 bytes, so that the kill lands well after the headers, with video already on
    // disk.
    while (QFileInfo(output).size() < 300000 && !written.hasExpired() &&
           ffmpeg.state() == QProcess::Running)
        QThread::msleep(5);
    // Had FFmpeg finished already, the file would be complete and the kill would prove nothing.
    QCOMPARE(ffmpeg.state(), QProcess::Running);
    // Unlike terminate(), kill() gives FFmpeg no chance to close the file and fill in its sizes.
    ffmpeg.kill();
    QVERIFY(ffmpeg.waitForFinished(30000));
    // Shows that frames are there, so the Unfinished below comes from the missing end and not from
    // a lack of video.
    QVERIFY(videoPackets(output) > 0);
    QCOMPARE(newFileAt(output), Verdict::Unfinished);
}

// A QCoreApplication is enough for QProcess and the file checks, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestAviProbe)
#include "test_aviprobe.moc"
