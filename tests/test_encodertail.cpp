/*
 * Feeds encoder output to an EncoderTail in pieces, as a running process would deliver it, and
 * checks which line comes back as the reason for a failure. Each test fills a fresh tail through
 * append() in reading order and then asks lastReasonLine(). The table tests take their pieces or
 * piece sizes from a data slot, while the flood test keeps one tail and asks it twice to show that
 * a later error replaces an earlier one.
 */
#include "conversion/encodertail.h"

#include <QTest>

class TestEncoderTail : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once per row. Renaming one without the other leaves QFETCH with no data.
    void reasonLine_data();
    void reasonLine();
    void reasonSurvivesFloodOfStatusLines();
    void longLastLineShowsItsEnd_data();
    void longLastLineShowsItsEnd();
};

// The pieces of a row are appended in list order. An empty expected text means that the output
// held no reason.
void TestEncoderTail::reasonLine_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last error line")
        << QStringList{QStringLiteral("Input #0, mov\n"), QStringLiteral("x: Invalid data\n")}
        << "x: Invalid data";
    // The status line ends with a bare carriage return, so that must end a line just as a line
    // feed does. Going back from the end, the closing words and the status line are passed over
    // and the first line remains.
    QTest::newRow("closing words and status lines skipped")
        << QStringList{QStringLiteral("Error while opening encoder\n"),
                       QStringLiteral(
                           "frame=  5 fps=0.0 q=0.0 size=0kB time=00:00:00.20 bitrate=N/A\r"),
                       QStringLiteral("Conversion failed!\n")}
        << "Error while opening encoder";
    // Without video the status line has no "frame=" at its start, so it has to be known by its
    // other fields. It ends with both characters, "\r\n".
    QTest::newRow("audio-only status line skipped")
        << QStringList{QStringLiteral("Broken pipe\n"),
                       QStringLiteral("size=  12kB time=00:00:01.00 bitrate= 98.3kbits/s\r\n")}
        << "Broken pipe";
    // The cut falls inside a word. "out.avi: Permis" has to wait for the next piece and be joined
    // with it before the line is judged.
    QTest::newRow("line split across pieces")
        << QStringList{QStringLiteral("out.avi: Permis"), QStringLiteral("sion denied\n")}
        << "out.avi: Permission denied";
    QTest::newRow("component mark taken off")
        << QStringList{QStringLiteral(
               "[out#0/avi @ 0x55e2d18fb540] Error closing file: No space left on device\n")}
        << "Error closing file: No space left on device";
    // Taking off one mark is not enough here: "[mp4 @ 0x5581] " goes first, then "[aac @ 0x55c0]
    // ", which leaves "Too many bits".
    QTest::newRow("marks of a component and its parent taken off")
        << QStringList{QStringLiteral("[mp4 @ 0x5581] [aac @ 0x55c0] Too many bits\n")}
        << "Too many bits";
    // Only FFmpeg's exact mark goes; anything else in brackets may be the user's.
    QTest::newRow("brackets without an address kept")
        << QStringList{QStringLiteral("[draft] clip.mp4: Permission denied\n")}
        << "[draft] clip.mp4: Permission denied";
    QTest::newRow("address that is no number kept")
        << QStringList{QStringLiteral("[a @ 0xzz] b\n")} << "[a @ 0xzz] b";
    QTest::newRow("repeat note skipped")
        << QStringList{QStringLiteral("Broken pipe\n    Last message repeated 5 times\n")}
        << "Broken pipe";
    // The first piece ends in the middle of "Input #0", so a heading must be recognised after
    // joining too. The indented lines belong to the headings above them and give no reason either.
    QTest::newRow("start-up text alone is no reason")
        << QStringList{QStringLiteral("ffmpeg version 7.1.5 Copyright\n  built with gcc 14\n"
                                      "  libavutil      59. 39.100 / 59. 39.100\nInp"),
                       QStringLiteral("ut #0, matroska,webm, from 'in.mkv':\n  Metadata:\n"
                                      "    ENCODER         : Lavf61.7.100\n"
                                      "  Duration: 00:01:00.00, bitrate: 0 kb/s\n"
                                      "  Stream #0:0: Video: h264\nStream mapping:\n"
                                      "  Stream #0:0 -> #0:0 (h264 (native) -> mpeg4 (native))\n"
                                      "Press [q] to stop, [?] for help\n"
                                      "Output #0, avi, to 'out.avi':\n"
                                      "      encoder         : Lavc61.19.101 mpeg4\n")}
        << "";
    QTest::newRow("error at the margin ends the start-up block")
        << QStringList{QStringLiteral("Input #0, mov, from 'in.mp4':\n  Duration: 00:00:01.00\n"
                                      "out.avi: Permission denied\n")}
        << "out.avi: Permission denied";
    // The status line between them separates the indented line from the stream mapping, so its
    // indent no longer marks it as start-up text. The blanks in front are dropped from the result.
    QTest::newRow("indented line after the start-up text is a reason")
        << QStringList{QStringLiteral("Stream mapping:\n  Stream #0:0 -> #0:0\nframe=1 "
                                      "time=00:00:00.04\r  maybe incorrect parameters\n")}
        << "maybe incorrect parameters";
    QTest::newRow("only status lines")
        << QStringList{QStringLiteral("frame=1 time=00:00:00.04\r")} << "";
    // No append() at all: a tail that has seen no text answers with an empty string.
    QTest::newRow("nothing") << QStringList{} << "";
}

void TestEncoderTail::reasonLine()
{
    QFETCH(QStringList, pieces);
    EncoderTail tail;
    for (const QString &piece : pieces)
        tail.append(piece);
    QTEST(tail.lastReasonLine(), "expected");
}

void TestEncoderTail::reasonSurvivesFloodOfStatusLines()
{
    EncoderTail tail;
    tail.append(QStringLiteral("out.avi: No space left on device\n"));
    const QString status =
        QStringLiteral("frame=  100 fps= 50 q=2.0 size=  100kB time=00:00:04.00\r");
    // About 5.6 million characters (100000 times 56) follow the error, so a tail that simply kept
    // the last few kilobytes of raw text would have lost it.
    for (int i = 0; i < 100000; ++i)
        tail.append(status);
    QCOMPARE(tail.lastReasonLine(), QStringLiteral("out.avi: No space left on device"));
    tail.append(QStringLiteral("Error writing trailer\n"));
    tail.append(status);
    QCOMPARE(tail.lastReasonLine(), QStringLiteral("Error writing trailer"));
}

void TestEncoderTail::longLastLineShowsItsEnd_data()
{
    QTest::addColumn<int>("pieceSize");
    // The 1 is a marker for "all at once", not a piece of one character; the test turns it into
    // the full text length.
    QTest::newRow("in one piece") << 1;
    QTest::newRow("in pieces of 1000") << 1000;
    QTest::newRow("in pieces of 7") << 7;
}

void TestEncoderTail::longLastLineShowsItsEnd()
{
    QFETCH(int, pieceSize);
    // 20 KB after the last line break: once a tail that dropped it all and fell back to the exit
    // code.
    QString text = QStringLiteral("an earlier error\n");
    QString last;
    // Counting numbers make each part of the line different, so a cut at the wrong place shows in
    // the comparison. The blank after the last number is why the expected text is trimmed before
    // its end is taken.
    for (int i = 0; last.size() < 20 * 1024; ++i)
        last += QStringLiteral("%1 ").arg(i);
    text += last;
    EncoderTail tail;
    const qsizetype step = pieceSize == 1 ? text.size() : pieceSize;
    for (qsizetype at = 0; at < text.size(); at += step)
        tail.append(QStringView(text).mid(at, step));
    // The line has no line break yet, but must already count as the last one.
    QCOMPARE(tail.lastReasonLine(), last.trimmed().right(EncoderTail::ReasonLimit));
    // Ended with its line break, the same line is the reason.
    tail.append(QStringLiteral("\n"));
    QCOMPARE(tail.lastReasonLine(), last.trimmed().right(EncoderTail::ReasonLimit));
}

QTEST_MAIN(TestEncoderTail)
#include "test_encodertail.moc"
