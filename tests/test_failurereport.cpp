#include "conversion/failurereport.h"

#include <QTest>

class TestFailureReport : public QObject
{
    Q_OBJECT

private slots:
    void reasonOfTheEnd_data();
    void reasonOfTheEnd();
    void otherReasons();
};

void TestFailureReport::reasonOfTheEnd_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode"); // the signal's number when it crashed
    QTest::addColumn<QString>("reasonLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exit code without a line") << false << 1 << ""
                                              << "ffmpeg ended with exit code 1";
    QTest::newRow("exit code with a line") << false << 1 << "disk full"
                                           << "disk full";
    QTest::newRow("killed") << true << 9 << ""
                            << "ffmpeg crashed (Killed)";
    QTest::newRow("segmentation fault") << true << 11 << ""
                                        << "ffmpeg crashed (Segmentation fault)";
    // A crash is never told by the encoder's earlier words, its start-up lines least of all.
    QTest::newRow("crash after text") << true << 6 << "encoder         : Lavc59.37.100 libmp3lame"
                                      << "ffmpeg crashed (Aborted)";
    QTest::newRow("unknown signal") << true << 1000 << ""
                                    << "ffmpeg crashed (signal 1000)";
}

void TestFailureReport::reasonOfTheEnd()
{
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QString, reasonLine);
    RunOutcome end;
    end.crashed = crashed;
    if (crashed)
        end.crashSignal = exitCode;
    else
        end.exitCode = exitCode;
    end.reasonLine = reasonLine;
    QTEST(failureReason(end), "expected");
}

void TestFailureReport::otherReasons()
{
    QCOMPARE(noOutputReason(), QStringLiteral("ffmpeg wrote no output file"));
    QCOMPARE(
        cannotReplaceReason(QStringLiteral("/videos/old.avi"), QStringLiteral("Permission denied")),
        QStringLiteral("Cannot replace /videos/old.avi: Permission denied"));
}

QTEST_MAIN(TestFailureReport)
#include "test_failurereport.moc"
