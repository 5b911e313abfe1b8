#include "conversion/encodertail.h"

#include <QTest>

class TestEncoderTail : public QObject
{
    Q_OBJECT

private slots:
    void reasonLine_data();
    void reasonLine();
    void reasonSurvivesFloodOfStatusLines();
    void longLastLineShowsItsEnd_data();
    void longLastLineShowsItsEnd();
};

void TestEncoderTail::reasonLine_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last error line")
        << QStringList{QStringLiteral("Input #0, mov\n"), QStringLiteral("x: Invalid data\n")}
        << "x: Invalid data";
    QTest::newRow("closing words and status lines skipped")
        << QStringList{QStringLiteral("Error while opening encoder\n"),
                       QStringLiteral(
                           "frame=  5 fps=0.0 q=0.0 size=0kB time=00:00:00.20 bitrate=N/A\r"),
                       QStringLiteral("Conversion failed!\n")}
        << "Error while opening encoder";
    QTest::newRow("audio-only status line skipped")
        << QStringList{QStringLiteral("Broken pipe\n"),
                       QStringLiteral("size=  12kB time=00:00:01.00 bitrate= 98.3kbits/s\r\n")}
        << "Broken pipe";
    QTest::newRow("line split across pieces")
        << QStringList{QStringLiteral("out.avi: Permis"), QStringLiteral("sion denied\n")}
        << "out.avi: Permission denied";
    QTest::newRow("only status lines")
        << QStringList{QStringLiteral("frame=1 time=00:00:00.04\r")} << "";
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
    for (int i = 0; last.size() < 20 * 1024; ++i)
        last += QStringLiteral("%1 ").arg(i);
    text += last;
    EncoderTail tail;
    const qsizetype step = pieceSize == 1 ? text.size() : pieceSize;
    for (qsizetype at = 0; at < text.size(); at += step)
        tail.append(QStringView(text).mid(at, step));
    QCOMPARE(tail.lastReasonLine(), last.trimmed().right(EncoderTail::ReasonLimit));
    // Ended with its line break, the same line is the reason.
    tail.append(QStringLiteral("\n"));
    QCOMPARE(tail.lastReasonLine(), last.trimmed().right(EncoderTail::ReasonLimit));
}

QTEST_MAIN(TestEncoderTail)
#include "test_encodertail.moc"
