// The encoder run against our fake encoder: pieces, exit codes, stops and the child's set-up.

#include "conversion/encodercontract.h"
#include "conversion/encoderrun.h"
#include "support/fakeencoder.h"
#include "support/files.h"
#include "support/guardedrun.h"
#include "support/processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {
// The encoder runs at idle priority: on a busy machine it may wait long for a processor.
constexpr int EncoderStartMs = 30000;

} // namespace

namespace {

// The names of the living children, for a check that none is left.
QString livingChildren()
{
    QStringList names;
    for (const qint64 pid : childProcesses())
        names << QStringLiteral("%1 (%2)").arg(processName(pid)).arg(pid);
    return names.join(QStringLiteral(", "));
}

using Run = GuardedRun;

} // namespace

class TestEncoderRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void piecesArriveWholeAndInOrder();
    void pieceEndsAtZeroByte();
    void textIsReadAsUtf8();
    void outcomeFollowsExit_data();
    void outcomeFollowsExit();
    void childIsHiddenAtLowestPriorityWithoutInput();
    void overwriteQuestionIsAnsweredNo();
    void stopWhileSilentEndsEncoderAtOnce();
    void stopIsGivenGraceThenForced();
    void stopTwiceIsOneStop();
    void stopRaisesEncoderToNormalPriority();
    void noTextReachesReaderAfterStop();
    void programThatCannotStartIsReported();
    void destroyingRunEndsEncoder();
    void guardIsReadyBeforeEncoderAndEndsWithJob();
    void guardGoneBeforeTheEncoderRunsIsAFailedStart();
    void encoderEndsWithItsKilledOwner();
    void oldOutputIsSettledWhenOwnerIsKilled_data();
    void oldOutputIsSettledWhenOwnerIsKilled();
    void startFailsWithoutItsGuard();

private:
    QString script(const QString &name, const QStringList &lines);
    QTemporaryDir m_dir;
};

void TestEncoderRun::initTestCase()
{
    qRegisterMetaType<RunOutcome>();
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(EncoderContract::programFolder() + EncoderContract::fileName()),
             "the fake encoder must stand beside this test");
}

QString TestEncoderRun::script(const QString &name, const QStringList &lines)
{
    const QString path = m_dir.filePath(name);
    writeFakeScript(path, lines);
    return path;
}

void TestEncoderRun::piecesArriveWholeAndInOrder()
{
    QStringList lines;
    QString expected;
    for (int i = 0; i < 3000; ++i) {
        lines << QStringLiteral("say line %1 of the encoder's text\\n").arg(i);
        expected += QStringLiteral("line %1 of the encoder's text\n").arg(i);
    }
    lines << QStringLiteral("out and one on standard output\\n");
    expected += QStringLiteral("and one on standard output\n");
    Run r;
    r.start(script(QStringLiteral("order.fake"), lines), m_dir.filePath(QStringLiteral("o.avi")));
    QVERIFY(r.waitFinished());
    QCOMPARE(r.reader.starts, 1);
    QCOMPARE(r.reader.text(), expected);
    for (const QString &piece : std::as_const(r.reader.pieces))
        QVERIFY(piece.toLocal8Bit().size() <= EncoderRun::PieceSize);
    QCOMPARE(r.outcome().ending, RunOutcome::Ending::Succeeded);
}

void TestEncoderRun::pieceEndsAtZeroByte()
{
    Run r;
    r.start(script(QStringLiteral("zero.fake"),
                   {QStringLiteral("say before\\0hidden after the zero\\n"),
                    QStringLiteral("sleep 300"), QStringLiteral("say next piece\\n")}),
            m_dir.filePath(QStringLiteral("z.avi")));
    QVERIFY(r.waitFinished());
    QVERIFY(r.reader.text().startsWith(QStringLiteral("before")));
    QVERIFY(!r.reader.text().contains(QStringLiteral("hidden")));
    QVERIFY(r.reader.text().endsWith(QStringLiteral("next piece\n")));
}

void TestEncoderRun::textIsReadAsUtf8()
{
    // FFmpeg writes file names in UTF-8 on every platform; read in the system's 8-bit code page (on
    // Windows the ANSI one), a name in another script came out garbled. The first piece ends inside
    // the name's first character, which the next piece completes.
    const QString name = QStringLiteral("\u6F22\u5B57 \u2603 \u00DCber.mp4");
    const QString before(EncoderRun::PieceSize - 1, u'x');
    Run r;
    r.start(script(QStringLiteral("utf8.fake"),
                   {QStringLiteral("say ") + before + name + QStringLiteral("\\n")}),
            m_dir.filePath(QStringLiteral("u.avi")));
    QVERIFY(r.waitFinished());
    QCOMPARE(r.reader.text(), before + name + u'\n');
}

void TestEncoderRun::outcomeFollowsExit_data()
{
    using Ending = RunOutcome::Ending;
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<RunOutcome::Ending>("ending");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("crashSignal");
    QTest::addColumn<QString>("reasonLine");

    QTest::newRow("silent and exit 0") << QStringList{} << Ending::Succeeded << 0 << 0 << QString();
    QTest::newRow("exit 1 with FFmpeg's last words")
        << QStringList{QStringLiteral("say frame=  10 fps=0.0 q=2.0 size=1kB time=00:00:01.00\\r"),
                       QStringLiteral("say out.avi: Permission denied\\n"),
                       QStringLiteral("say Conversion failed!\\n"), QStringLiteral("exit 1")}
        << Ending::ExitedWithError << 1 << 0 << QStringLiteral("out.avi: Permission denied");
    QTest::newRow("exit 3 with only status lines")
        << QStringList{QStringLiteral("say frame=  10 fps=0.0 q=2.0 size=1kB time=00:00:01.00\\r"),
                       QStringLiteral("exit 3")}
        << Ending::ExitedWithError << 3 << 0 << QString();
    // The signal of a crash has a field of its own; there is no exit code then. On Windows it
    // holds the exception's status.
    QTest::newRow("crash") << QStringList{QStringLiteral("crash")} << Ending::Crashed << 0
                           << fakeCrashStatus() << QString();
}

void TestEncoderRun::outcomeFollowsExit()
{
    QFETCH(QStringList, lines);
    Run r;
    r.start(script(QStringLiteral("exit.fake"), lines), m_dir.filePath(QStringLiteral("e.avi")));
    QVERIFY(r.waitFinished());
    QCOMPARE(r.finished.count(), 1);
    const RunOutcome outcome = r.outcome();
    // A run that ended otherwise says why, in the system's words, should it ever flake.
    QFETCH(RunOutcome::Ending, ending);
    QVERIFY2(outcome.ending == ending,
             qPrintable(QStringLiteral("ended as %1, not %2; the system said: %3")
                            .arg(int(outcome.ending))
                            .arg(int(ending))
                            .arg(outcome.systemMessage)));
    QTEST(outcome.exitCode, "exitCode");
    QTEST(outcome.crashSignal, "crashSignal");
    QTEST(outcome.reasonLine, "reasonLine");
    QVERIFY(!r.run.isRunning());
}

void TestEncoderRun::childIsHiddenAtLowestPriorityWithoutInput()
{
    Run r;
    const QString input = script(QStringLiteral("facts.fake"), {});
    r.start(input, m_dir.filePath(QStringLiteral("f.avi")));
    QVERIFY(r.waitFinished());
    QVERIFY(!reportedConsoleWindow(input));
    QCOMPARE(QDir::fromNativeSeparators(fakeChildFact(input, QStringLiteral("cwd"))) + u'/',
             EncoderContract::programFolder());
    // Standard input is a pipe of ours where a stop asks FFmpeg to finish on it; otherwise
    // nothing, at its end from the start.
    QCOMPARE(reportedStandardInput(input),
             stopAsksOnStandardInput() ? StandardInput::Pipe : StandardInput::AtEnd);
    // In the run's job from its first instruction, not only once it has started.
    if (encodersRunInAJob())
        QCOMPARE(fakeChildFact(input, QStringLiteral("in-job")), QStringLiteral("1"));
    if (!priorityAtCreationIsKept())
        QSKIP("wine drops the priority class given to CreateProcess (it keeps one set later)");
    QCOMPARE(reportedPriority(input), ProcessPriority::Lowest);
}

void TestEncoderRun::overwriteQuestionIsAnsweredNo()
{
    // A file may appear at the output after the job's own question; FFmpeg then asks on its
    // standard input, and must be told no at once rather than wait for an answer nobody gives.
    Run r;
    r.start(script(QStringLiteral("asks.fake"),
                   {QStringLiteral("ask-overwrite"), QStringLiteral("write-output")}),
            m_dir.filePath(QStringLiteral("asked.avi")));
    QVERIFY(r.waitFinished());
    QCOMPARE(r.outcome().ending, RunOutcome::Ending::ExitedWithError);
    QCOMPARE(r.outcome().exitCode, 1);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("asked.avi"))));
}

void TestEncoderRun::stopWhileSilentEndsEncoderAtOnce()
{
    Run r;
    const QString input = script(QStringLiteral("silent.fake"), {QStringLiteral("sleep 60000")});
    r.start(input, m_dir.filePath(QStringLiteral("s.avi")));
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);
    QElapsedTimer timer;
    timer.start();
    r.run.requestStop();
    // The encoder would be silent for a minute: the stop must not wait for its next words.
    QVERIFY(r.waitFinished(5000));
    qInfo("stop with a silent encoder: run ended after %lld ms", timer.elapsed());
    const RunOutcome outcome = r.outcome();
    QVERIFY(!processAlive(fakePid(input)));
    // It ended on the polite request, not by force.
    QCOMPARE_NE(outcome.ending, RunOutcome::Ending::KilledAfterGrace);
}

void TestEncoderRun::stopIsGivenGraceThenForced()
{
    Run r;
    const QString input = script(QStringLiteral("stubborn.fake"),
                                 {QStringLiteral("ignore-term"), QStringLiteral("write-output"),
                                  QStringLiteral("sleep 60000")});
    const QString output = m_dir.filePath(QStringLiteral("g.avi"));
    r.start(input, output);
    // The output file shows that the fake has read its order to ignore the stop.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), EncoderStartMs);
    QElapsedTimer timer;
    timer.start();
    r.run.requestStop();
    QVERIFY(r.waitFinished(10000));
    const qint64 elapsed = timer.elapsed();
    qInfo("encoder ignoring the stop request: killed after %lld ms", elapsed);
    // The grace period is given in full before the encoder is ended by force.
    QVERIFY2(elapsed >= EncoderRun::StopGraceMs - 5, qPrintable(QString::number(elapsed)));
    QCOMPARE(r.outcome().ending, RunOutcome::Ending::KilledAfterGrace);
    QVERIFY(!processAlive(fakePid(input)));
}

void TestEncoderRun::stopTwiceIsOneStop()
{
    Run r;
    // The fake notes every SIGTERM and otherwise ignores them; a second one would make FFmpeg
    // drop the file's index.
    const QString input = script(QStringLiteral("twice.fake"),
                                 {QStringLiteral("count-term 60000"),
                                  QStringLiteral("write-output"), QStringLiteral("sleep 60000")});
    const QString output = m_dir.filePath(QStringLiteral("t.avi"));
    r.start(input, output);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), EncoderStartMs);
    r.run.requestStop();
    QTest::qWait(300);
    r.run.requestStop();
    QVERIFY(r.waitFinished(10000));
    QTest::qWait(100);
    QCOMPARE(r.finished.count(), 1);
    QVERIFY(r.outcome().ending != RunOutcome::Ending::Succeeded);
    QVERIFY(!processAlive(fakePid(input)));
    QCOMPARE(fakeTerms(input), QByteArray("term\n"));
}

void TestEncoderRun::stopRaisesEncoderToNormalPriority()
{
    // FFmpeg 7 encodes the frames under way before it closes the file: at nice 19 on a busy
    // machine that took 40 to 60 ms longer than FFmpeg run by hand.
    if (!mayRaisePriority())
        QSKIP("needs root: the kernel refuses an ordinary user a higher priority");
    Run r;
    const QString input = script(QStringLiteral("raised.fake"),
                                 {QStringLiteral("count-term 300"), QStringLiteral("write-output"),
                                  QStringLiteral("sleep 60000")});
    const QString output = m_dir.filePath(QStringLiteral("r.avi"));
    r.start(input, output);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), EncoderStartMs);
    const qint64 pid = fakePid(input);
    // Wine drops the class given to CreateProcess but keeps one set later: the encoder is put
    // where Windows would have started it, so that the raise is seen.
    if (!priorityAtCreationIsKept())
        QVERIFY(lowerPriority(pid));
    QCOMPARE(priorityOf(pid), ProcessPriority::Lowest);
    r.run.requestStop();
    // The fake lingers 300 ms after the stop request.
    QCOMPARE(priorityOf(pid), ProcessPriority::Normal);
    QVERIFY(r.waitFinished(10000));
    QCOMPARE_NE(r.outcome().ending, RunOutcome::Ending::KilledAfterGrace);
}

void TestEncoderRun::noTextReachesReaderAfterStop()
{
    Run r;
    const QString input =
        script(QStringLiteral("talker.fake"),
               {QStringLiteral("ignore-term"), QStringLiteral("say first\\n"),
                QStringLiteral("sleep 300"), QStringLiteral("flood 2000000 after the stop\\n")});
    r.start(input, m_dir.filePath(QStringLiteral("n.avi")));
    QTRY_VERIFY_WITH_TIMEOUT(r.reader.text().contains(QStringLiteral("first")), EncoderStartMs);
    r.run.requestStop();
    QVERIFY(r.waitFinished(10000));
    QVERIFY(!r.reader.text().contains(QStringLiteral("after the stop")));
}

void TestEncoderRun::programThatCannotStartIsReported()
{
    // A file that exists but cannot be executed: on Windows no program inside, elsewhere no right
    // to execute it.
    const QString notAProgram = m_dir.filePath(EncoderContract::fileName());
    QVERIFY(writeFile(notAProgram, "not a program"));
    const QString reason = makeUnstartable(notAProgram);

    Run r;
    r.run.start(notAProgram, {}, m_dir.path(), r.guard);
    QVERIFY(r.waitFinished());
    QCOMPARE(r.finished.count(), 1);
    const RunOutcome outcome = r.outcome();
    QCOMPARE(outcome.ending, RunOutcome::Ending::FailedToStart);
    QVERIFY2(outcome.systemMessage.endsWith(reason), qPrintable(outcome.systemMessage));
    QVERIFY(!r.run.isRunning());
}

void TestEncoderRun::destroyingRunEndsEncoder()
{
    const QString input = script(QStringLiteral("orphan.fake"), {QStringLiteral("sleep 60000")});
    {
        Run r;
        r.start(input, m_dir.filePath(QStringLiteral("d.avi")));
        QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);
    }
    QVERIFY(waitProcessGone(fakePid(input), 3000));
    // The guard ends right after its release.
    QTRY_VERIFY2(childProcesses().isEmpty(), qPrintable(livingChildren()));
}

void TestEncoderRun::guardIsReadyBeforeEncoderAndEndsWithJob()
{
    // One guard per job: a guard that outlived its job would pile up over the jobs of a day.
    Run r;
    const QString input = script(QStringLiteral("watched.fake"), {QStringLiteral("sleep 500")});
    QString message;
    QVERIFY2(r.guard.make(EncoderRun::StopGraceMs, message), qPrintable(message));
    const qint64 guard = r.guard.processId();
    QCOMPARE(processName(guard), guardProcessName());
    // Only its own end of the connection: above all none of the program's, nor a terminal's.
    if (const std::optional<qsizetype> open = openDescriptors(guard))
        QCOMPARE(*open, qsizetype(1));
    r.start(input, m_dir.filePath(QStringLiteral("w.avi")));
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);
    QCOMPARE(r.guard.processId(), guard); // the job's guard, not one of the run's own
    // Ending the encoder's processes by force (its group, its job) never ends the guard.
    QVERIFY(guardKeptApartFromEncoder(guard, fakePid(input)));
    QVERIFY(r.waitFinished());
    QCOMPARE(r.outcome().ending, RunOutcome::Ending::Succeeded);
    QVERIFY(processAlive(guard)); // until the job has settled what it set aside
    r.guard.release();
    QVERIFY(waitProcessGone(guard, 2000));
    QTRY_VERIFY2(childProcesses().isEmpty(), qPrintable(livingChildren()));
}

void TestEncoderRun::guardGoneBeforeTheEncoderRunsIsAFailedStart()
{
    // The guard is killed after it said it was ready and before the encoder is put under it: the
    // run must not start without it, and must say so as a start that failed, with the system's
    // reason, not as an encoder that exited with an error.
    Run r;
    const QString input = script(QStringLiteral("unguarded.fake"), {QStringLiteral("exit 0")});
    QString message;
    QVERIFY2(r.guard.make(EncoderRun::StopGraceMs, message), qPrintable(message));
    const qint64 guard = r.guard.processId();
    QVERIFY(endByForce(guard));
    QVERIFY(waitProcessGone(guard, 5000));
    r.start(input, m_dir.filePath(QStringLiteral("unguarded.avi")));
    QVERIFY(r.waitFinished());
    QCOMPARE(r.outcome().ending, RunOutcome::Ending::FailedToStart);
    QVERIFY(!r.outcome().systemMessage.isEmpty());
    QCOMPARE(r.outcome().exitCode, 0);
    QCOMPARE(fakeRuns(input), 0);
    QTRY_VERIFY2(childProcesses().isEmpty(), qPrintable(livingChildren()));
}

void TestEncoderRun::startFailsWithoutItsGuard()
{
    if (!guardIsAProgramFile())
        QSKIP("the guard is the program itself, forked: there is no file of its own to miss");
    // No encoder runs without its guard: a guard that cannot be made is a start that failed, with
    // the system's reason and the guard's file, which the user can look for (the encoder is there).
    // The guard is looked for in an empty folder: renaming the one beside the tests made every
    // other run started meanwhile from this folder (another test program, another run of the set)
    // a failed start too, whatever its encoder did.
    const QTemporaryDir empty;
    QVERIFY(empty.isValid());
    lookForGuardIn(empty.path());
    Run r;
    const QString input = script(QStringLiteral("unguarded.fake"), {});
    r.start(input, m_dir.filePath(QStringLiteral("unguarded.avi")));
    const bool finished = r.waitFinished();
    lookForGuardIn(QString());
    QVERIFY(finished);
    QCOMPARE(r.outcome().ending, RunOutcome::Ending::FailedToStart);
    QCOMPARE(r.outcome().systemMessage, missingGuardReason());
    QVERIFY(!QFile::exists(input + QStringLiteral(".pid")));
    // The guard beside the tests is untouched, and the next run is guarded again.
    QVERIFY(QFile::exists(EncoderContract::programFolder() + guardProcessName()));
    Run next;
    next.start(script(QStringLiteral("guarded.fake"), {QStringLiteral("exit 1")}),
               m_dir.filePath(QStringLiteral("guarded.avi")));
    QVERIFY(next.waitFinished());
    QCOMPARE(next.outcome().ending, RunOutcome::Ending::ExitedWithError);
}

void TestEncoderRun::encoderEndsWithItsKilledOwner()
{
    // The program may be ended by force (the task manager, a crash): its encoder must not run on.
    const QString input = script(QStringLiteral("owned.fake"), {QStringLiteral("sleep 60000")});
    QProcess owner;
    owner.start(programBesideThis(QStringLiteral("encoderowner")),
                {input, m_dir.filePath(QStringLiteral("owned.avi"))});
    QVERIFY(owner.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);
    const qint64 encoder = fakePid(input);
    QVERIFY(processAlive(encoder));
    owner.kill();
    QVERIFY(owner.waitForFinished());
    const bool ended = waitProcessGone(encoder, 3000);
    if (!ended)
        endByForce(encoder);
    QVERIFY(ended);
}

void TestEncoderRun::oldOutputIsSettledWhenOwnerIsKilled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("left"); // what the output path holds in the end
    const QString plain = QStringLiteral("replaced.avi");
    // The guard is told both paths in UTF-16: no character is lost on the way.
    const QString otherScript = QStringLiteral("\u6F22\u5B57 \u2603 replaced.avi");
    const QStringList begun{QStringLiteral("write-output"), QStringLiteral("sleep 60000")};
    const QStringList notBegun{QStringLiteral("sleep 60000")};
    // Asked to finish, FFmpeg closes the file it has begun: the new file stays, the old one goes.
    QTest::newRow("new file begun") << plain << begun << fakeOutput();
    QTest::newRow("nothing written yet") << plain << notBegun << QByteArray("the old file");
    QTest::newRow("new file begun, a name in other scripts")
        << otherScript << begun << fakeOutput();
    QTest::newRow("nothing written yet, a name in other scripts")
        << otherScript << notBegun << QByteArray("the old file");
}

void TestEncoderRun::oldOutputIsSettledWhenOwnerIsKilled()
{
    // The guard stops the encoder as a Stop would and settles the old file for a program that is
    // gone: never left hidden.
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    // A script of each row's own, so that no note of an earlier row is taken for this one's.
    const QString input =
        script(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',') +
                   QStringLiteral(".fake"),
               lines);
    const QString output = m_dir.filePath(name);
    QVERIFY(writeFile(output, "the old file"));
    QProcess owner;
    owner.start(programBesideThis(QStringLiteral("encoderowner")),
                {input, output, QStringLiteral("replace")});
    QVERIFY(owner.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, EncoderStartMs);
    const qint64 encoder = fakePid(input);
    const auto hiddenNow = [this, &name] {
        return QDir(m_dir.path())
            .entryList({u'.' + name + QStringLiteral(".replaced-*")}, QDir::Files | QDir::Hidden);
    };
    QCOMPARE(hiddenNow().size(), 1);
    owner.kill();
    QVERIFY(owner.waitForFinished());

    const bool ended = waitProcessGone(encoder, 3000);
    if (!ended)
        endByForce(encoder);
    // The guard settles the old file once the encoder has ended.
    const QDeadlineTimer settling(2000);
    while (!hiddenNow().isEmpty() && !settling.hasExpired())
        QTest::qWait(20);
    const QStringList hidden = hiddenNow();
    // Nothing of this row is left for the next.
    for (const QString &name : hidden)
        QFile::remove(m_dir.filePath(name));
    QVERIFY(ended);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u' ')));
    QTEST(readFile(output), "left");
    QVERIFY(!QFileInfo(output).isHidden());
}

QTEST_MAIN(TestEncoderRun)
#include "test_encoderrun.moc"
