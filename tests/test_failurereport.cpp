#include "conversion/encodercontract.h"
#include "conversion/encodertail.h"
#include "conversion/failurereport.h"
#include "support/platformtraits.h"

#include <QFile>
#include <QTest>

using namespace TestSupport;

namespace {

QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The exit code FFmpeg ended with, as capture.sh noted it beside the log.
int capturedExitCode(const QString &folder, const QString &log)
{
    for (const QByteArray &line :
         readFixture(folder + QStringLiteral("/capture.txt")).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2 && fields[0] == log.toUtf8())
            return fields[1].toInt();
    }
    qFatal("no exit code noted for %s/%s", qPrintable(folder), qPrintable(log));
}

} // namespace

class TestFailureReport : public QObject
{
    Q_OBJECT

private slots:
    void reasonOfTheEnd_data();
    void reasonOfTheEnd();
    void capturedFailures_data();
    void capturedFailures();
    void otherReasons();
};

void TestFailureReport::reasonOfTheEnd_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode"); // the signal's number when it crashed
    QTest::addColumn<QString>("reasonLine");
    QTest::addColumn<QString>("expected");
    // Every text that names the encoder uses the platform's file name.
    const QString encoder = EncoderContract::fileName();
    QTest::newRow("exit code without a line")
        << false << 1 << "" << encoder + QStringLiteral(" ended with exit code 1");
    QTest::newRow("exit code with a line") << false << 1 << "disk full"
                                           << "disk full";
    if (!crashesAreSignals()) {
        // A crash ends with an exception's status, and is told as a crash.
        const QString crashed = encoder + QStringLiteral(" crashed");
        QTest::newRow("access violation") << true << int(0xC0000005) << "" << crashed;
        QTest::newRow("crash after text")
            << true << int(0xC0000409) << "encoder         : Lavc59.37.100 libmp3lame" << crashed;
    } else {
        QTest::newRow("killed") << true << 9 << ""
                                << "ffmpeg crashed (Killed)";
        QTest::newRow("segmentation fault") << true << 11 << ""
                                            << "ffmpeg crashed (Segmentation fault)";
        // A crash is never told by the encoder's earlier words, its start-up lines least of all.
        QTest::newRow("crash after text")
            << true << 6 << "encoder         : Lavc59.37.100 libmp3lame"
            << "ffmpeg crashed (Aborted)";
        QTest::newRow("unknown signal") << true << 1000 << ""
                                        << "ffmpeg crashed (signal 1000)";
    }
}

void TestFailureReport::reasonOfTheEnd()
{
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QString, reasonLine);
    RunOutcome end = crashed ? RunOutcome::crashed(exitCode) : RunOutcome::exited(exitCode);
    end.reasonLine = reasonLine;
    QTEST(failureReason(end), "expected");
}

void TestFailureReport::capturedFailures_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("startUpOnly"); // the log up to its first status text, ending in code 1
    QTest::addColumn<QString>("reason");

    const auto row = [](const char *version, const char *log, const char *reason,
                        bool startUpOnly = false) {
        QTest::addRow("FFmpeg %s, %s%s", version, log, startUpOnly ? ", start-up text only" : "")
            << QStringLiteral("ffmpeg-") + QLatin1String(version)
            << QLatin1String(log) + QStringLiteral(".log") << startUpOnly << reason;
    };
    row("5.1", "full-disk", "Error closing file full/out.avi: No space left on device");
    row("5.1", "unreadable-input", "unreadable.mp4: Permission denied");
    row("5.1", "missing-input", "missing.mp4: No such file or directory");
    row("5.1", "unwritable-output-folder", "locked/out.avi: Permission denied");
    row("5.1", "input-without-video", "notes.txt: Invalid data found when processing input");
    // FFmpeg 7 writes its closing summary after the errors, and its errors with the mark of the
    // component that failed, and names the file on a line of its own before the cause.
    row("7.1", "full-disk", "Error closing file: No space left on device");
    row("7.1", "unreadable-input", "Error opening input files: Permission denied");
    row("7.1", "missing-input", "Error opening input files: No such file or directory");
    row("7.1", "unwritable-output-folder", "Error opening output files: Permission denied");
    row("7.1", "input-without-video",
        "Error opening input files: Invalid data found when processing input");
    // Banner, input, stream mapping, "Press [q] to stop" and output: nothing that went wrong.
    const QByteArray noReason = EncoderContract::fileName().toUtf8() + " ended with exit code 1";
    for (const char *version : {"5.1", "7.1"})
        row(version, "mp4-to-avi", noReason.constData(), true);
}

void TestFailureReport::capturedFailures()
{
    QFETCH(QString, folder);
    QFETCH(QString, log);
    QFETCH(bool, startUpOnly);

    QByteArray text = readFixture(folder + u'/' + log);
    int exitCode = capturedExitCode(folder, log);
    if (startUpOnly) {
        text.truncate(text.indexOf("frame="));
        exitCode = 1;
    }
    // In the pieces the run reads.
    EncoderTail tail;
    for (qsizetype at = 0; at < text.size(); at += 1024)
        tail.append(QString::fromUtf8(text.mid(at, 1024)));
    RunOutcome end = RunOutcome::exited(exitCode);
    end.reasonLine = tail.lastReasonLine();
    QTEST(failureReason(end), "reason");
}

void TestFailureReport::otherReasons()
{
    QCOMPARE(noOutputReason(),
             EncoderContract::fileName() + QStringLiteral(" wrote no output file"));
    // The path as each platform writes it is pathrules' table; here a name both write alike.
    QCOMPARE(cannotReplaceReason(QStringLiteral("old.avi"), QStringLiteral("Permission denied")),
             QStringLiteral("Cannot replace old.avi: Permission denied"));
}

QTEST_MAIN(TestFailureReport)
#include "test_failurereport.moc"
