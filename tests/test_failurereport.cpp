#include "conversion/failurereport.h"

#include <QTest>

class TestFailureReport : public QObject
{
    Q_OBJECT

private slots:
    void reasonLine_data();
    void reasonLine();
    void tailStaysBoundedAndKeepsLastLine();
    void reasonWithoutLine_data();
    void reasonWithoutLine();
};

void TestFailureReport::reasonLine_data()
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

void TestFailureReport::reasonLine()
{
    QFETCH(QStringList, pieces);
    EncoderTail tail;
    for (const QString &piece : pieces)
        tail.append(piece);
    QTEST(tail.lastReasonLine(), "expected");
}

void TestFailureReport::tailStaysBoundedAndKeepsLastLine()
{
    EncoderTail tail;
    tail.append(QStringLiteral("the first line, long forgotten\n"));
    const QString status =
        QStringLiteral("frame=  100 fps= 50 q=2.0 size=  100kB time=00:00:04.00\r");
    for (int i = 0; i < 100000; ++i)
        tail.append(status);
    // Status lines only: the first line has been dropped with the old text.
    QCOMPARE(tail.lastReasonLine(), QString());
    tail.append(QStringLiteral("No space left on device\n"));
    tail.append(status);
    QCOMPARE(tail.lastReasonLine(), QStringLiteral("No space left on device"));
}

void TestFailureReport::reasonWithoutLine_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exit code") << false << 1 << "ffmpeg ended with exit code 1";
    QTest::newRow("crash") << true << 0 << "ffmpeg crashed";
}

void TestFailureReport::reasonWithoutLine()
{
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QTEST(failureReason(QString(), crashed, exitCode), "expected");
    QCOMPARE(failureReason(QStringLiteral("disk full"), crashed, exitCode),
             QStringLiteral("disk full"));
}

QTEST_MAIN(TestFailureReport)
#include "test_failurereport.moc"
