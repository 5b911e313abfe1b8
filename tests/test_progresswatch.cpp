/*
 * Feeds ProgressWatch captured FFmpeg logs and randomly built text, piece by piece, and checks
 * what it shows, its phase and the times it holds. RealLog::load() takes a log apart, and the
 * _data functions reassemble the parts into pieces that split, repeat or alter the duration line
 * and the status texts. The table-driven tests read a piece and then take the writes from the
 * RecordingDisplay, so a write can be traced to its piece. matchesPlainModel() runs a
 * ReferenceWatch alongside and expects equal results after each piece.
 */
#include "conversion/progresswatch.h"
#include "support/recordingdisplay.h"
#include "support/referencewatch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

using Phase = ProgressWatch::Phase;

// A log FFmpeg wrote while it converted a clip, taken apart where the watch cares.
struct RealLog {
    // startUp, durationLine, streams and fromFirstStatus joined in this order give this text back,
    // so pieces built from the parts lose nothing of the log.
    QString text;
    QString startUp;      // everything before the duration line
    QString durationLine; // "  Duration: ...\n"
    QString streams;      // from after the duration line to the first status text
    QStringList statuses; // each status text with the "\r" or "\n" that ends it
    // From the first status text on, in order: each status text, and the text between and after
    // them (FFmpeg 7 writes its summary before the last status text, FFmpeg 5.1 after it).
    QStringList fromFirstStatus;

    static RealLog load(const QString &name);
    // Start-up text and summary in pieces of the given size, each status text alone: how the
    // run receives them when it keeps up with the encoder.
    QStringList asWritten(qsizetype startUpPieceSize = 1024) const;
};

// The last piece may be shorter: 2500 characters cut by 1024 give 1024, 1024 and 452. An empty
// text gives an empty list. The size must be above zero, or the loop makes no headway.
QStringList cut(const QString &text, qsizetype size)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += size)
        pieces << text.mid(at, size);
    return pieces;
}

// A captured log, by its path below the fixtures folder ("ffmpeg-7.1/mp4-to-avi.log").
QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES "/") + name);
    // Opened without QIODevice::Text, which would turn "\r\n" into "\n", so line ends stay as
    // captured. A missing file ends the program and cannot pass for an empty log.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

RealLog RealLog::load(const QString &name)
{
    RealLog log;
    log.text = readFixture(name);
    const qsizetype duration = log.text.indexOf(QLatin1String("  Duration:"));
    const qsizetype streams = log.text.indexOf(u'\n', duration) + 1;
    qsizetype at = log.text.indexOf(QLatin1String("frame="), streams);
    // Has to come before first() and sliced() below, which need positions inside the text, not the
    // -1 of a failed search.
    if (duration < 0 || at < 0)
        qFatal("%s is no log of a conversion", qPrintable(name));
    log.startUp = log.text.first(duration);
    log.durationLine = log.text.sliced(duration, streams - duration);
    log.streams = log.text.sliced(streams, at - streams);
    // At the top of the loop, at is the first character not yet stored. If the next "frame=" lies
    // further on, the text up to it is stored first; with none left, the rest of the log is stored
    // and the loop ends.
    while (at < log.text.size()) {
        const qsizetype status = log.text.indexOf(QLatin1String("frame="), at);
        if (status != at) {
            log.fromFirstStatus << log.text.sliced(at,
                                                   (status < 0 ? log.text.size() : status) - at);
            if (status < 0)
                break;
        }
        // A status text runs up to its first "\r" or "\n", and end + 1 keeps that character in it.
        // This counts on a line end after each "frame=" found here.
        const qsizetype end =
            log.text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")), status);
        log.statuses << log.text.sliced(status, end + 1 - status);
        log.fromFirstStatus << log.statuses.last();
        at = end + 1;
    }
    return log;
}

// The first three parts are joined before cutting, so cuts fall without regard to the duration
// line; pieces of 13 characters spread it over several. Status texts of up to 1024 characters stay
// whole, while a longer summary is split.
QStringList RealLog::asWritten(qsizetype startUpPieceSize) const
{
    QStringList pieces = cut(startUp + durationLine + streams, startUpPieceSize);
    for (const QString &text : fromFirstStatus)
        pieces << cut(text, 1024);
    return pieces;
}

// A status text with its time replaced, in the forms FFmpeg 5.1 prints when it has none
// ("N/A") or when its clock is below zero.
QString withTime(const QString &status, const QString &time)
{
    QString edited = status;
    // The pattern takes the old time up to the next blank, so "time=00:00:04.24" becomes
    // "time=N/A" and the text around it stays as captured.
    edited.replace(QRegularExpression(QStringLiteral("time=\\S+")), QStringLiteral("time=") + time);
    return edited;
}

// Reads one piece; returns the phase it was read in.
template <typename Watch> Phase readIn(Watch &watch, const QString &piece)
{
    // Taken before read(), which may change the phase. The piece that completes the duration is
    // therefore reported as LookingForDuration, and FollowingPosition first appears with the piece
    // after it.
    const Phase phase = watch.phase();
    watch.read(piece);
    return phase;
}

QString phaseText(Phase phase)
{
    return phase == Phase::LookingForDuration ? QStringLiteral("1") : QStringLiteral("2");
}

QString maximum(int totalSec)
{
    return RecordingDisplay::maximumWrite(totalSec);
}

QString progress(int curSec, int totalSec)
{
    return RecordingDisplay::progressWrites(curSec, totalSec);
}

} // namespace

// Qt Test runs the private slots. Where a slot has a partner ending in _data, that one fills the
// table first and the test then runs once per row.
class TestProgressWatch final : public QObject
{
    Q_OBJECT

private slots:
    void realLogs_data();
    void realLogs();
    void everyCapturedConversion_data();
    void everyCapturedConversion();
    void piecesOfRealText_data();
    void piecesOfRealText();
    void newRunStartsAfresh();
    void matchesPlainModel_data();
    void matchesPlainModel();
};

void TestProgressWatch::realLogs_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<bool>("durationKnown");

    const RealLog mp4 = RealLog::load(QStringLiteral("ffmpeg-5.1/mp4-to-avi.log"));
    // The first of the six status texts gives no write. The others lose their fraction:
    // 00:00:06.72 shows as 6, not 7, and 00:00:10.03 as 10.
    const QStringList mp4Writes{maximum(10),     progress(1, 10), progress(4, 10),
                                progress(6, 10), progress(9, 10), progress(10, 10)};
    QTest::newRow("as FFmpeg writes it") << mp4.asWritten() << mp4Writes << true;
    QTest::newRow("start-up text in 13-character pieces") << mp4.asWritten(13) << mp4Writes << true;
    // A reader that fell behind gets several status texts per piece; only the first of each
    // piece counts, and here that is 00:00:00.04, no position.
    QTest::newRow("whole log in the run's 1024-character pieces")
        << cut(mp4.text, 1024) << QStringList{maximum(10)} << true;

    const RealLog mkv = RealLog::load(QStringLiteral("ffmpeg-5.1/mkv-without-start.log"));
    QTest::newRow("Matroska duration line without start field")
        << mkv.asWritten() << QStringList{maximum(60), progress(1, 60), progress(60, 60)} << true;
}

void TestProgressWatch::realLogs()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, writes);
    QFETCH(bool, durationKnown);

    RecordingDisplay display;
    ProgressWatch watch(display);
    watch.startReading();
    QStringList seen;
    bool phaseTwo = false;
    for (const QString &piece : pieces) {
        const Phase phase = readIn(watch, piece);
        // Once the duration is known the watch stays with the position.
        QVERIFY(!phaseTwo || phase == Phase::FollowingPosition);
        phaseTwo = phase == Phase::FollowingPosition;
        if (const QString written = display.takeWrites(); !written.isEmpty())
            seen << written;
    }
    QCOMPARE(seen, writes);
    QCOMPARE(watch.durationKnown(), durationKnown);
}

void TestProgressWatch::everyCapturedConversion_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("totalSec"); // -1: no duration is read
    QTest::addColumn<int>("finalSec");

    for (const char *version : {"5.1", "7.1"}) {
        const auto row = [&](const char *name, int totalSec, int finalSec) {
            QTest::addRow("FFmpeg %s, %s", version, name)
                << QStringLiteral("ffmpeg-%1/%2.log")
                       .arg(QLatin1String(version), QLatin1String(name))
                << totalSec << finalSec;
        };
        // Ten-second clips of each container the open dialog lists.
        for (const char *name :
             {"flv-to-avi", "avi-to-avi", "mp4-to-avi", "mpg-to-avi", "mkv-to-avi", "webm-to-avi"})
            row(name, 10, 10);
        row("mkv-without-start", 60, 60);
        // RealLog::load() refuses a log without a "  Duration:" line, so this log and the next
        // both have one, but the watch must not take a total from it.
        row("hundred-hours", -1, -1);
        row("raw-h264-no-duration", -1, -1);
    }
}

void TestProgressWatch::everyCapturedConversion()
{
    QFETCH(QString, log);
    QFETCH(int, totalSec);
    QFETCH(int, finalSec);

    RecordingDisplay display;
    ProgressWatch watch(display);
    watch.startReading();
    QStringList seen;
    for (const QString &piece : RealLog::load(log).asWritten()) {
        watch.read(piece);
        if (const QString written = display.takeWrites(); !written.isEmpty())
            seen << written;
    }
    // These logs contain status texts too, so this also checks that no position is shown while the
    // total is unknown.
    if (totalSec < 0) {
        QVERIFY(!watch.durationKnown());
        QCOMPARE(seen, QStringList());
        return;
    }
    QVERIFY(watch.durationKnown());
    // Guards first() and last(), which need a list that is not empty, and makes sure they are two
    // different entries. The writes between them are not compared.
    QVERIFY(seen.size() >= 2);
    // An entry holds all that one piece wrote, so this also fails if the piece that completed the
    // duration showed a position as well.
    QCOMPARE(seen.first(), maximum(totalSec));
    QCOMPARE(seen.last(), progress(finalSec, totalSec));
}

void TestProgressWatch::piecesOfRealText_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("writes"); // per piece
    QTest::addColumn<QString>("phases");     // per piece: 1 looking for the duration, 2 following

    const RealLog log = RealLog::load(QStringLiteral("ffmpeg-5.1/mp4-to-avi.log"));
    // The line begins with two blanks, so its time starts at character 12 and " start:" at 24. The
    // split positions below count from the start of this text.
    const QString durationPiece = log.durationLine + log.streams;
    const QString head = log.startUp + durationPiece;
    const QStringList &status = log.statuses; // 00:00:00.04, 01.48, 04.24, 06.72, 09.20, 10.03

    const auto splitDuration = [&](qsizetype at) {
        return QStringList{log.startUp + durationPiece.first(at), durationPiece.sliced(at),
                           status[2]};
    };
    const QStringList foundOnSecondPiece{QString(), maximum(10), progress(4, 10)};
    // The first piece ends in "  Dura", so the marker can be found only by searching the text of
    // both pieces as one.
    QTest::newRow("duration line split inside its marker")
        << splitDuration(6) << foundOnSecondPiece << "1 1 2";
    QTest::newRow("duration line split inside the time")
        << splitDuration(16) << foundOnSecondPiece << "1 1 2";
    // The first piece ends in ", sta". Its time is already complete, yet no maximum may be shown
    // until " start:" is whole.
    QTest::newRow("duration waits for the second half of start:")
        << splitDuration(28) << foundOnSecondPiece << "1 1 2";

    // Read twice, the first piece would hide the duration behind a second "  Duration: 00:0".
    QTest::newRow("repeated piece counts once")
        << QStringList{log.startUp + durationPiece.first(16), log.startUp + durationPiece.first(16),
                       durationPiece.sliced(16), status[2]}
        << QStringList{QString(), QString(), maximum(10), progress(4, 10)} << "1 1 1 2";
    // Dropping repeats belongs to the search for the duration. Once the position is followed, an
    // equal piece is read and shown again.
    QTest::newRow("repeated status text is shown again")
        << QStringList{head, status[2], status[2]}
        << QStringList{maximum(10), progress(4, 10), progress(4, 10)} << "1 2 2";
    QTest::newRow("several status texts in one piece: the first counts")
        << QStringList{head, status[1] + status[2] + status[3]}
        << QStringList{maximum(10), progress(1, 10)} << "1 2";

    // With the total lowered to 8 seconds, the positions 00:00:09.20 and 00:00:10.03 both show as
    // 8 of 8.
    QString shorter = head;
    shorter.replace(QLatin1String("Duration: 00:00:10.00"), QLatin1String("Duration: 00:00:08.00"));
    QTest::newRow("position past the duration shows the duration")
        << QStringList{shorter, status[4], status[5]}
        << QStringList{maximum(8), progress(8, 8), progress(8, 8)} << "1 2 2";

    QTest::newRow("time=N/A is no position")
        << QStringList{head, status[1], withTime(status[2], QStringLiteral("N/A"))}
        << QStringList{maximum(10), progress(1, 10), QString()} << "1 2 2";
    QTest::newRow("negative times are no position")
        << QStringList{head, status[1], withTime(status[2], QStringLiteral("-00:00:04.24")),
                       withTime(status[3], QStringLiteral("-577014:32:22.77"))}
        << QStringList{maximum(10), progress(1, 10), QString(), QString()} << "1 2 2 2";
    // The original stopped the whole job with a conversion error here.
    const qsizetype cutAt = status[1].indexOf(QLatin1String("time=")) + 11;
    // The first part ends in "time=00:00:" and the second begins with "01.48", without a "time="
    // of its own. Unlike the halves of a duration line, they are not joined.
    QTest::newRow("status text cut after time=00:00: shows nothing")
        << QStringList{head, status[1].first(cutAt), status[1].sliced(cutAt)}
        << QStringList{maximum(10), QString(), QString()} << "1 2 2";

    // The total is 99 * 3600 + 59 * 60 + 59 = 359999 seconds and the position 99 * 3600 = 356400.
    QString hours = head;
    hours.replace(QLatin1String("Duration: 00:00:10.00"), QLatin1String("Duration: 99:59:59.00"));
    QTest::newRow("duration of 99:59:59 is read")
        << QStringList{hours, withTime(status[2], QStringLiteral("99:00:00.00"))}
        << QStringList{maximum(359999), progress(356400, 359999)} << "1 2";
    // A blank replaces one digit, so the field keeps its 11 characters and only its content makes
    // it unreadable. The watch stays in phase 1 and ignores the status text.
    QString unreadable = head;
    unreadable.replace(QLatin1String("Duration: 00:00:10.00"),
                       QLatin1String("Duration: 00:0 :10.00"));
    QTest::newRow("duration that is no number is no duration")
        << QStringList{unreadable, status[2]} << QStringList{QString(), QString()} << "1 1";
    // The piece has the " start:" that completes a duration line, but no marker in front of the
    // time, so the total stays unknown and the status text shows nothing.
    QTest::newRow("without Duration: no time is read from the start of the text")
        << QStringList{QStringLiteral("00:00:05.00, start: 0.000000\n"), status[2]}
        << QStringList{QString(), QString()} << "1 1";

    const RealLog mkv = RealLog::load(QStringLiteral("ffmpeg-5.1/mkv-without-start.log"));
    const QString mkvDuration = mkv.durationLine + mkv.streams;
    QTest::newRow("without start field the bitrate field completes the line")
        << QStringList{mkv.startUp + mkvDuration.first(28), mkvDuration.sliced(28), mkv.statuses[0],
                       mkv.statuses[1]}
        << QStringList{QString(), maximum(60), progress(1, 60), progress(60, 60)} << "1 1 2 2";

    // Until a different piece replaces it, the text searched for the position is everything
    // received so far, so a status text that came before the duration line counts.
    QTest::newRow("repeat of the piece that completed the duration reads all text so far")
        << QStringList{status[2], durationPiece, durationPiece}
        << QStringList{QString(), maximum(10), progress(4, 10)} << "1 1 2";
}

void TestProgressWatch::piecesOfRealText()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, writes);
    QFETCH(QString, phases);

    RecordingDisplay display;
    ProgressWatch watch(display);
    watch.startReading();
    QStringList seenWrites;
    QStringList seenPhases;
    for (const QString &piece : pieces) {
        seenPhases << phaseText(readIn(watch, piece));
        // Empty texts are kept, so the list has one entry per piece, and a write made at the wrong
        // piece fails even if the order of writes is right.
        seenWrites << display.takeWrites();
    }
    QCOMPARE(seenWrites, writes);
    QCOMPARE(seenPhases.join(u' '), phases);
}

void TestProgressWatch::newRunStartsAfresh()
{
    const RealLog log = RealLog::load(QStringLiteral("ffmpeg-5.1/mp4-to-avi.log"));
    RecordingDisplay display;
    ProgressWatch watch(display);

    // A run that followed the position to its end.
    for (const QString &piece : log.asWritten())
        watch.read(piece);
    QVERIFY(watch.durationKnown());
    QCOMPARE(watch.totalSec(), 10);
    display.takeWrites();

    watch.startReading();
    QVERIFY(!watch.durationKnown());
    QCOMPARE(watch.totalSec(), 0);
    // No duration has been read in this run, so the status text must not be shown against the old
    // total of 10.
    QCOMPARE(readIn(watch, log.statuses[2]), Phase::LookingForDuration);
    QCOMPARE(display.takeWrites(), QString());

    // Half a duration line from the previous run does not complete one in the next.
    const QString durationPiece = log.durationLine + log.streams;
    // This piece ends in "  Duration: 00:0" and the one after the restart begins with "0:10.00,
    // start:". Had startReading() kept the first half, the two would give 10 seconds.
    watch.read(log.startUp + durationPiece.first(16));
    watch.startReading();
    watch.read(durationPiece.sliced(16));
    watch.read(log.statuses[2]);
    QVERIFY(!watch.durationKnown());
    QCOMPARE(display.takeWrites(), QString());

    // And the piece a run ended with is no repeat for the next.
    watch.startReading();
    watch.read(log.startUp + durationPiece);
    watch.read(log.statuses[2]);
    watch.startReading();
    watch.read(log.startUp + durationPiece);
    QCOMPARE(readIn(watch, log.statuses[2]), Phase::FollowingPosition);
    // Nothing was taken between the two runs, so the four writes come as one text, joined by "; "
    // in the order they were made.
    QCOMPARE(display.takeWrites(),
             QStringList({maximum(10), progress(4, 10), maximum(10), progress(4, 10)})
                 .join(QStringLiteral("; ")));
}

void TestProgressWatch::matchesPlainModel_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("runs");

    // The source picks the branch in matchesPlainModel(), and the fixed seed makes the generator
    // draw the same sequence each time the test starts.
    QTest::newRow("random text rich in markers") << "random" << 20240601u << 3000;
    QTest::newRow("real logs cut anywhere") << "real" << 77u << 600;
    // Many pieces before the duration: the digest must see markers across hundreds of seams.
    QTest::newRow("long start-up text") << "long" << 5u << 20;
}

namespace {

// Whole markers, parts of them, times and separators. Markers can also arise across fragments: "
// ", "start" and ":" in a row make " start:". Fragments such as "D" and "t" begin a marker that
// may not go on.
const QStringList Fragments{
    QStringLiteral("Duration:"),   QStringLiteral("Duration: "),
    QStringLiteral(" start:"),     QStringLiteral(", start: 0.000000"),
    QStringLiteral(", bitrate:"),  QStringLiteral(", bitrate: 1 kb/s\n"),
    QStringLiteral("time="),       QStringLiteral("time=-"),
    QStringLiteral("N/A"),         QStringLiteral("00:"),
    QStringLiteral("01:"),         QStringLiteral("99:"),
    QStringLiteral("100:"),        QStringLiteral("00:00:10.00"),
    QStringLiteral("00:01:02.52"), QStringLiteral("0"),
    QStringLiteral("1"),           QStringLiteral("5"),
    QStringLiteral(":"),           QStringLiteral(" "),
    QStringLiteral("."),           QStringLiteral(","),
    QStringLiteral("\r"),          QStringLiteral("\n"),
    QStringLiteral("\t"),          QStringLiteral("x"),
    QStringLiteral("$"),           QStringLiteral("-"),
    QStringLiteral("+"),           QStringLiteral("frame= "),
    QStringLiteral("D"),           QStringLiteral("t"),
    QStringLiteral("start"),       QStringLiteral("é"),
};

QString randomText(QRandomGenerator &random, int fragments)
{
    QString text;
    for (int i = 0; i < fragments; ++i)
        text += Fragments[random.bounded(Fragments.size())];
    return text;
}

// Cuts the text at random, now and then handing the previous piece over once more, or nothing.
QStringList randomPieces(QRandomGenerator &random, const QString &text, int largest)
{
    QStringList pieces;
    // Counts only text handed over for the first time. Repeats and empty texts leave it alone, so
    // the other pieces still cover the text in order and without gaps.
    qsizetype at = 0;
    while (at < text.size()) {
        if (!pieces.isEmpty() && random.bounded(5) == 0) {
            pieces << pieces.last();
            continue;
        }
        // A read that began with a zero byte hands over an empty text.
        if (random.bounded(30) == 0) {
            pieces << QString();
            continue;
        }
        // From 1 to largest characters; a size of 0 would add an empty piece without moving on. At
        // the end of the text, mid() returns what is left.
        const qsizetype size = random.bounded(largest) + 1;
        pieces << text.mid(at, size);
        at += size;
    }
    return pieces;
}

QString longStartUp(QRandomGenerator &random)
{
    QString text = QStringLiteral("Input #0, matroska,webm, from 'in.mkv':\n  Metadata:\n");
    // Pieces of 1 to 1024 characters average about 512, so this text alone takes some 390 of them.
    // Its random parts can contain duration markers too, so a duration may be found before the log
    // that follows.
    while (text.size() < 200000)
        text += QStringLiteral("    comment         : ") + randomText(random, 8) + u'\n';
    return text;
}

} // namespace

void TestProgressWatch::matchesPlainModel()
{
    QFETCH(QString, source);
    QFETCH(quint32, seed);
    QFETCH(int, runs);

    // Every captured log of every FFmpeg, failures included.
    QStringList logs;
    QDirIterator fixtures(QStringLiteral(VANTREL_FIXTURES), {QStringLiteral("*.log")}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (fixtures.hasNext())
        logs << readFixture(
            QDir(QStringLiteral(VANTREL_FIXTURES)).relativeFilePath(fixtures.next()));
    QVERIFY2(!logs.isEmpty(), "no captured logs found");

    // One generator serves all runs, so a late run can be repeated only by drawing the numbers of
    // those before it. The logs found above matter as well: another one in the folder changes
    // which are picked.
    QRandomGenerator random(seed);
    RecordingDisplay display;
    RecordingDisplay referenceDisplay;
    // The same watch is used for all runs, so state that startReading() failed to clear can show
    // up as a difference in the next run.
    ProgressWatch watch(display);
    ReferenceWatch reference(referenceDisplay);
    for (int run = 0; run < runs; ++run) {
        QString text;
        int largest = 40;
        if (source == u"random") {
            text = randomText(random, random.bounded(1, 80));
        } else if (source == u"real") {
            text = logs[random.bounded(logs.size())];
            largest = random.bounded(1, 1100);
        } else {
            text = longStartUp(random) + logs[random.bounded(logs.size())];
            largest = 1024;
        }
        watch.startReading();
        reference.startReading();
        const QStringList pieces = randomPieces(random, text, largest);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const Phase phase = readIn(watch, pieces[i]);
            const Phase expectedPhase = readIn(reference, pieces[i]);
            const QString writes = display.takeWrites();
            const QString expectedWrites = referenceDisplay.takeWrites();
            // Compared by hand first, so that the run, the piece number and all pieces are printed
            // before a failing QCOMPARE leaves the test. A value added to this condition needs its
            // own QCOMPARE below, or a difference in it would only give a warning.
            if (phase != expectedPhase || writes != expectedWrites ||
                watch.totalSec() != reference.totalSec() ||
                watch.totalText() != reference.totalText() ||
                watch.curSec() != reference.curSec() || watch.curText() != reference.curText()) {
                qWarning() << "run" << run << "piece" << i << "of" << pieces;
                QCOMPARE(phaseText(phase), phaseText(expectedPhase));
                QCOMPARE(writes, expectedWrites);
                QCOMPARE(watch.totalSec(), reference.totalSec());
                QCOMPARE(watch.totalText(), reference.totalText());
                QCOMPARE(watch.curSec(), reference.curSec());
                QCOMPARE(watch.curText(), reference.curText());
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestProgressWatch)
#include "test_progresswatch.moc"
