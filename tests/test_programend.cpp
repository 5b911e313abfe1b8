// The whole program as its own process, with Debian's FFmpeg: killed outright, or its window
// closed, in the middle of a conversion. The encoder must never outlive the program, and the file
// it leaves must still be readable.

#include "conversion/encoderrun.h"
#include "support/clock.h"
#include "support/drivenprogram.h"
#include "support/fakeencoder.h"
#include "support/files.h"
#include "support/processendwatch.h"
#include "support/processes.h"
#include "support/realencoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace TestSupport;

namespace {
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}
} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedProgramLeavesNoEncoderAndReadableFile();
    void killedProgramAsksEncoderToFinishOnce();
    void killedProgramEndsStubbornEncoderAfterGrace();
    void killedProgramEndsWrappedEncoder();
    void killedProgramAfterYesLeavesNoFileHidden_data();
    void killedProgramAfterYesLeavesNoFileHidden();
    void closedWindowEndsProgramPromptlyWithReadableFile();
    void killedAtAnyMomentLeavesTheOldFileOrANewOneThatPlays_data();
    void killedAtAnyMomentLeavesTheOldFileOrANewOneThatPlays();

private:
    // Starts the program and a job on input with our fake encoder playing script; returns the
    // encoder's process id, or 0.
    static qint64 startFakeJob(DrivenProgram &program, const QString &input,
                               const QStringList &script);
    // Starts the program, starts a conversion into output and waits until a good part of the
    // file is written. Returns the encoder's process id.
    qint64 convertUntilUnderWay(DrivenProgram &program, const QString &output);

    QTemporaryDir m_dir;
    QString m_clip;
    QString m_program;
};

void TestProgramEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("Debian's ffmpeg is not installed");
    QVERIFY(m_dir.isValid());
    m_program = QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel-driven");
    QVERIFY2(QFileInfo(m_program).isExecutable(), "the driven program must stand beside this test");
    // Long enough that the program always ends in the middle of the encode.
    m_clip = QStringLiteral(VANTREL_LONG_CLIP);
    QVERIFY2(QFileInfo::exists(m_clip), "the build makes the long clip");
}

qint64 TestProgramEnd::convertUntilUnderWay(DrivenProgram &program, const QString &output)
{
    const qint64 encoder = program.startJob(m_clip, output);
    if (encoder <= 0)
        return 0;
    QElapsedTimer timer;
    timer.start();
    while (QFileInfo(output).size() <= 100 * 1024 && timer.elapsed() < 60000)
        QTest::qWait(20);
    return QFileInfo(output).size() > 100 * 1024 && processAlive(encoder) ? encoder : 0;
}

void TestProgramEnd::killedProgramLeavesNoEncoderAndReadableFile()
{
    DrivenProgram program(m_program);
    const QString output = m_dir.filePath(QStringLiteral("killed.avi"));
    const qint64 encoder = convertUntilUnderWay(program, output);
    QVERIFY(encoder > 0);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(program.pid()), SIGKILL), 0);
    QVERIFY(program.process().waitForFinished(5000));
    QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);
    // Nobody reads the encoder's text any more: it must still finish its file and end.
    QVERIFY2(waitProcessGone(encoder, 2000), "the encoder outlived the program by two seconds");
    qInfo("program killed: encoder gone after %lld ms", timer.elapsed());

    const Probe partial = probe(output);
    QVERIFY(partial.ok);
    QVERIFY2(partial.duration > 0, "the file left behind has no duration");
    QCOMPARE(partial.codecTag, QStringLiteral("xvid"));
}

qint64 TestProgramEnd::startFakeJob(DrivenProgram &program, const QString &input,
                                    const QStringList &script)
{
    writeFakeScript(input, script);
    program.process().setProcessEnvironment(
        DrivenProgram::withFolderFirstOnPath(QStringLiteral(VANTREL_FAKE_ENCODER_DIR)));
    return program.startJob(input, input + QStringLiteral(".avi"));
}

void TestProgramEnd::killedProgramEndsStubbornEncoderAfterGrace()
{
    // An encoder that ignores SIGTERM once ran on, orphaned, for as long as it liked.
    DrivenProgram program(m_program);
    const QString input = m_dir.filePath(QStringLiteral("stubborn.fake"));
    const qint64 encoder = startFakeJob(
        program, input, {QStringLiteral("count-term 60000"), QStringLiteral("sleep 60000")});
    QVERIFY(encoder > 0);
    // The fake runs at idle priority, which a busy machine may keep waiting.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(input + QStringLiteral(".terms")), 30000);
    ProcessEndWatch end(encoder);
    QVERIFY(end.isValid());

    const qint64 killedNs = TestSupport::monotonicNs();
    QCOMPARE(::kill(pid_t(program.pid()), SIGKILL), 0);
    QVERIFY(program.process().waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(end.endedAtNs().has_value(), 5000);
    const qint64 goneMs = (*end.endedAtNs() - killedNs) / 1000000;
    qInfo("program killed, encoder ignoring SIGTERM: gone after %lld ms", goneMs);
    // The grace is given in full (the clock's reading may fall a few milliseconds short).
    QVERIFY2(goneMs >= EncoderRun::StopGraceMs - 5, qPrintable(QString::number(goneMs)));
    QVERIFY2(goneMs <= 3000, qPrintable(QString::number(goneMs)));
    QCOMPARE(fakeTerms(input), QByteArray("term\n"));
}

void TestProgramEnd::killedProgramEndsWrappedEncoder()
{
    const QString wrapperFolder = m_dir.filePath(QStringLiteral("wrapper"));
    QVERIFY(QDir().mkpath(wrapperFolder));
    QVERIFY(!writeWrapperEncoder(wrapperFolder).isEmpty());
    DrivenProgram program(m_program);
    program.process().setProcessEnvironment(DrivenProgram::withFolderFirstOnPath(wrapperFolder));
    const QString output = m_dir.filePath(QStringLiteral("wrapped.avi"));
    const qint64 wrapper = convertUntilUnderWay(program, output);
    QVERIFY(wrapper > 0);
    const QList<qint64> real = wrappedEncoders(wrapper);
    QCOMPARE(real.size(), 1);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(program.pid()), SIGKILL), 0);
    QVERIFY(program.process().waitForFinished(5000));
    QVERIFY2(waitProcessGone(real[0], qMax<qint64>(0, 3000 - timer.elapsed())),
             "the real FFmpeg outlived the program by three seconds");
    qInfo("program killed: wrapped FFmpeg gone after %lld ms", timer.elapsed());
    QVERIFY(waitProcessGone(wrapper, 1000));
}

void TestProgramEnd::killedProgramAfterYesLeavesNoFileHidden_data()
{
    QTest::addColumn<QString>("hangAt"); // the job's step the program dies at; empty: it runs on
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("waitForNewFile");
    QTest::addColumn<QByteArray>("left");
    const QStringList slow{QStringLiteral("sleep 60000"), QStringLiteral("write-output")};
    // Killed between the rename and the encoder's start, the program left the old file hidden for
    // good: its guard did not exist yet.
    for (const char *step : {"Confirmed", "GuardReady", "OldOutputAside", "EncoderStarted"})
        QTest::addRow("killed at %s", step)
            << QString::fromLatin1(step) << slow << false << QByteArray("the old file");
    // Killed after the new file was made and before its guard had heard all of it, the program
    // left that empty file under the hidden name for good: the guard knew of no file of its own
    // there.
    for (const char *moment : {"NewFileUntold", "NewFileWordSent"})
        QTest::addRow("killed at %s", moment)
            << QString::fromLatin1(moment) << slow << false << QByteArray("the old file");
    // Only the program used to put the old file back: killed, it left it hidden for good.
    QTest::newRow("before the encoder wrote anything")
        << QString() << slow << false << QByteArray("the old file");
    QTest::newRow("after the encoder wrote")
        << QString() << QStringList{QStringLiteral("write-output"), QStringLiteral("sleep 60000")}
        << true << fakeOutput();
}

void TestProgramEnd::killedProgramAfterYesLeavesNoFileHidden()
{
    QFETCH(QString, hangAt);
    QFETCH(QStringList, script);
    QFETCH(bool, waitForNewFile);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString input = folder + QStringLiteral("/in.fake");
    const QString output = folder + QStringLiteral("/old.avi");
    writeFakeScript(input, script);
    QVERIFY(writeFile(output, "the old file"));
    DrivenProgram program(m_program);
    program.process().setProcessEnvironment(
        DrivenProgram::withFolderFirstOnPath(QStringLiteral(VANTREL_FAKE_ENCODER_DIR)));
    QVERIFY(program.start());
    QVERIFY(program.waitFor(QStringLiteral("shown"), 20000));
    program.send(QStringLiteral("yes"));
    if (!hangAt.isEmpty())
        program.send(QStringLiteral("hang ") + hangAt);
    program.sendJob(input, output);
    qint64 encoder = 0;
    if (hangAt.isEmpty()) {
        encoder = program.waitFor(QStringLiteral("encoder"), 10000)->toLongLong();
        QVERIFY(encoder > 0);
    } else {
        QCOMPARE(program.waitFor(QStringLiteral("hung"), 10000), std::optional(hangAt));
        if (hangAt == u"EncoderStarted")
            QTRY_VERIFY_WITH_TIMEOUT((encoder = fakePid(input)) > 0, 30000);
    }
    if (waitForNewFile)
        QTRY_COMPARE_WITH_TIMEOUT(readFile(output), fakeOutput(), 30000);
    // Aside until the job has ended, however much the encoder wrote: it may still fail.
    if (encoder > 0)
        QCOMPARE(hiddenFiles(folder).size(), 1);
    QList<qint64> guards = childProcesses(program.pid());
    guards.removeIf([](qint64 pid) { return processName(pid) != u"encoder-guard"; });

    QCOMPARE(::kill(pid_t(program.pid()), SIGKILL), 0);
    QVERIFY(program.process().waitForFinished(5000));
    if (encoder > 0)
        QVERIFY2(waitProcessGone(encoder, 3000),
                 "the encoder outlived the program by three seconds");
    // The guard settles the old file once the encoder's group has ended.
    // A busy machine may keep the guard waiting for the group to be reaped.
    QTRY_COMPARE_WITH_TIMEOUT(hiddenFiles(folder), QStringList(), 15000);
    QTEST(readFile(output), "left");
    for (const qint64 guard : std::as_const(guards))
        QVERIFY2(waitProcessGone(guard, 15000), "the guard outlived its job");
    if (encoder == 0)
        QCOMPARE(fakeRuns(input), 0); // nothing was started
}

void TestProgramEnd::killedProgramAsksEncoderToFinishOnce()
{
    // A killed program's threads end one after another, and the kernel's parent-death signal
    // follows each of them: FFmpeg then saw two or more SIGTERMs and, taking the second as "stop
    // writing at once", left the file without its index. The order in which the threads end
    // varies, so the program is killed several times; our fake notes every request it gets.
    for (int round = 0; round < 8; ++round) {
        const QString input = m_dir.filePath(QStringLiteral("counting%1.fake").arg(round));
        DrivenProgram program(m_program);
        const qint64 encoder = startFakeJob(
            program, input, {QStringLiteral("count-term 300"), QStringLiteral("sleep 20000")});
        QVERIFY(encoder > 0);
        // The fake runs at idle priority, which a busy machine may keep waiting.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(input + QStringLiteral(".terms")), 30000);
        QCOMPARE(fakePid(input), encoder);

        QCOMPARE(::kill(pid_t(program.pid()), SIGKILL), 0);
        QVERIFY(program.process().waitForFinished(5000));
        QVERIFY2(waitProcessGone(encoder, 2000), "the encoder outlived the program by two seconds");
        QCOMPARE(fakeTerms(input), QByteArray("term\n"));
    }
}

void TestProgramEnd::closedWindowEndsProgramPromptlyWithReadableFile()
{
    DrivenProgram program(m_program);
    const QString output = m_dir.filePath(QStringLiteral("closed.avi"));
    const qint64 encoder = convertUntilUnderWay(program, output);
    QVERIFY(encoder > 0);

    QElapsedTimer timer;
    timer.start();
    program.send(QStringLiteral("close"));
    QVERIFY(program.process().waitForFinished(10000));
    const qint64 elapsed = timer.elapsed();
    qInfo("window closed: program ended after %lld ms", elapsed);
    QVERIFY2(elapsed <= 1500, qPrintable(QStringLiteral("ended after %1 ms").arg(elapsed)));
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QCOMPARE(program.waitFor(QStringLiteral("ended"), 0),
             std::optional(QStringLiteral("Converting is stopped by the user")));
    QVERIFY(!processAlive(encoder));

    const Probe partial = probe(output);
    QVERIFY(partial.ok);
    QVERIFY2(partial.duration > 0, "the file left behind has no duration");
}

void TestProgramEnd::killedAtAnyMomentLeavesTheOldFileOrANewOneThatPlays_data()
{
    QTest::addColumn<int>("killAfterMs"); // after the job was asked for, the question answered Yes
    // Killed 20 to 80 ms after Yes, the program once left an AVI of a header and a few sound
    // frames, without a video frame, in place of the old file, which was gone.
    for (const int ms : {0, 20, 40, 60, 80, 100, 150, 300, 1000, 2500})
        QTest::addRow("%d ms", ms) << ms;
    // By hand: VANTREL_RANDOM_KILLS=N adds N kills at random moments in the first three seconds
    // (VANTREL_RANDOM_KILL_MS another span).
    const int random = qEnvironmentVariableIntValue("VANTREL_RANDOM_KILLS");
    const int span = qMax(1, qEnvironmentVariableIntValue("VANTREL_RANDOM_KILL_MS"));
    for (int round = 0; round < random; ++round) {
        const int ms = int(QRandomGenerator::global()->bounded(
            qEnvironmentVariableIsSet("VANTREL_RANDOM_KILL_MS") ? span : 3000));
        QTest::addRow("random %d: %d ms", round, ms) << ms;
    }
}

void TestProgramEnd::killedAtAnyMomentLeavesTheOldFileOrANewOneThatPlays()
{
    QFETCH(int, killAfterMs);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + QStringLiteral("/old.avi");
    const QByteArray old = QByteArrayLiteral("the old file, the only copy");
    QVERIFY(writeFile(output, old));
    DrivenProgram program(m_program);
    QVERIFY(program.start());
    QVERIFY(program.waitFor(QStringLiteral("shown"), 20000));
    program.send(QStringLiteral("yes"));
    program.sendJob(m_clip, output);
    QTest::qWait(killAfterMs);
    QList<qint64> guards = childProcesses(program.pid());
    guards.removeIf([](qint64 pid) { return processName(pid) != u"encoder-guard"; });
    QList<qint64> encoders = childProcesses(program.pid());
    encoders.removeIf([](qint64 pid) { return processName(pid) != u"ffmpeg"; });

    QCOMPARE(::kill(pid_t(program.pid()), SIGKILL), 0);
    QVERIFY(program.process().waitForFinished(5000));
    for (const qint64 encoder : std::as_const(encoders))
        QVERIFY2(waitProcessGone(encoder, 3000), "the encoder outlived the program");
    for (const qint64 guard : std::as_const(guards))
        QVERIFY2(waitProcessGone(guard, 15000), "the guard outlived its job");

    // A guard forked just before the kill was not seen among the children: it may still be at
    // work.
    QTRY_COMPARE_WITH_TIMEOUT(hiddenFiles(folder), QStringList(), 15000);
    const QByteArray left = readFile(output);
    const bool oldBack = left == old;
    const bool newPlays = !oldBack && plays(output);
    qInfo("killed after %d ms: %s", killAfterMs,
          oldBack    ? "the old file is back"
          : newPlays ? "a new file that plays"
                     : "neither");
    QVERIFY2(oldBack || newPlays, "neither the old file nor a new one that plays");
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "test_programend.moc"
