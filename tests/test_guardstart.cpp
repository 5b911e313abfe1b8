// The job while its guard gets ready, through the window's own controls: a guard that the machine
// does not run (stopped right after it was made) must leave the window handling its events, and
// end the job as a failed start, or as stopped when the user stops or closes meanwhile, with
// nothing renamed and nothing left running.

#include "conversion/convertstate.h"
#include "conversion/encoderguard.h"
#include "support/clock.h"
#include "support/eventlatencyprobe.h"
#include "support/fakeencoder.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

namespace {
// The guard is the only child of the window's thread while it starts; /proc names it at once,
// before it has had a chance to run on the one processor it shares with the window.
qint64 startingGuard()
{
    const QList<QByteArray> children =
        readFile(QStringLiteral("/proc/thread-self/children")).trimmed().split(' ');
    return children.size() == 1 ? children.constFirst().toLongLong() : 0;
}

// Keeps the window's thread, and so the guard forked from it, on one processor for a scope: the
// guard then runs only when the window's thread lets it, and a stop sent at once reaches it
// before its first word.
class OneProcessor
{
public:
    OneProcessor()
    {
        m_saved.emplace();
        if (::sched_getaffinity(0, sizeof *m_saved, &*m_saved) != 0) {
            m_saved.reset();
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &*m_saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor()
    {
        if (m_saved)
            ::sched_setaffinity(0, sizeof *m_saved, &*m_saved);
    }
    Q_DISABLE_COPY_MOVE(OneProcessor)

private:
    std::optional<cpu_set_t> m_saved;
};
} // namespace

class TestGuardStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void silentGuardIsAFailedStartAndTheWindowGoesOn();
    void stopOrCloseWhileTheGuardStarts_data();
    void stopOrCloseWhileTheGuardStarts();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Starts a job that replaces old.avi and stops its guard as soon as it exists; the guard's
    // process id, or 0 when the guard could not be caught before it answered.
    qint64 startWithSilentGuard(WindowFixture &w);
    void checkNothingRenamedOrLeft();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_input;
    QString m_output;
};

void TestGuardStart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_input = path(QStringLiteral("clip.fake"));
    writeFakeScript(m_input, {QStringLiteral("write-output")});
    m_output = path(QStringLiteral("old.avi"));
    QVERIFY(writeFile(m_output, "the only copy"));
}

void TestGuardStart::cleanup()
{
    EncoderGuard::setReadyTimeoutMs(10000);
    QVERIFY(childProcesses().isEmpty());
    QCOMPARE(ConvertState, csIdle);
}

qint64 TestGuardStart::startWithSilentGuard(WindowFixture &w)
{
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(m_input, m_output);
    qint64 guard = 0;
    bool answered = false;
    const OneProcessor pinned;
    const QMetaObject::Connection stopping =
        connect(&w.form, &TMainForm::jobStepReached, this, [&](TMainForm::JobStep step) {
            if (step == TMainForm::JobStep::GuardStarting) {
                guard = startingGuard();
                if (guard > 0)
                    ::kill(pid_t(guard), SIGSTOP);
            } else if (step == TMainForm::JobStep::GuardReady) {
                answered = true;
            }
        });
    w.driver.click("StartButton");
    disconnect(stopping);
    if (guard > 0) {
        // Stopped before its first word, or not: either it says it now, or never.
        siginfo_t state{};
        ::waitid(P_PID, id_t(guard), &state, WSTOPPED | WNOWAIT);
    }
    return answered ? 0 : guard;
}

void TestGuardStart::checkNothingRenamedOrLeft()
{
    QCOMPARE(fakeRuns(m_input), 0);
    QCOMPARE(readFile(m_output), QByteArray("the only copy"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("clip.fake"), QStringLiteral("old.avi")}));
    // The guard, stopped and all, is ended and reaped with the job.
    QVERIFY(childProcesses().isEmpty());
}

void TestGuardStart::silentGuardIsAFailedStartAndTheWindowGoesOn()
{
    // Long enough that a window waiting for it stands out from the job's own short pauses.
    EncoderGuard::setReadyTimeoutMs(2000);
    WindowFixture w;
    QVERIFY(w.show());
    EventLatencyProbe probe;
    probe.start();
    const qint64 pressed = monotonicNs();
    const qint64 guard = startWithSilentGuard(w);
    QVERIFY2(guard > 0, "the guard answered before it could be stopped");
    // The window has returned from the press while the guard says nothing.
    QVERIFY(w.form.jobRunning());
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Stop"));
    QVERIFY(w.driver.waitJobEnded(20000));
    const qint64 ended = monotonicNs();
    probe.stop();

    const std::vector<double> delays = probe.delaysHandledBy(pressed, ended);
    QVERIFY(!delays.empty());
    const double worst = *std::max_element(delays.begin(), delays.end());
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    qInfo("window event latency while the guard said nothing for %.1f s: %zu events, median "
          "%.2f ms, worst %.1f ms",
          double(ended - pressed) / 1e9, delays.size(), sorted[sorted.size() / 2], worst);
    // Events were handled throughout: never one wait of the guard's whole timeout.
    QVERIFY2(worst < 1000, qPrintable(QString::number(worst)));

    QCOMPARE(w.dialogs.shown().size(), 2);
    QCOMPARE(w.dialogs.shown()[1].type, ScriptedDialogs::Type::MessageBox);
    QCOMPARE(w.dialogs.shown()[1].caption, QStringLiteral("Could not execute command line"));
    QCOMPARE(w.dialogs.shown()[1].text,
             QStringLiteral("The encoder's guard did not answer within 2 s"));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    checkNothingRenamedOrLeft();

    // The next job gets a guard of its own, which answers.
    w.dialogs.answerNextQuestion(true);
    QVERIFY(w.driver.startAndWait());
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
}

void TestGuardStart::stopOrCloseWhileTheGuardStarts_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Stop clicked") << false;
    QTest::newRow("window closed") << true;
}

void TestGuardStart::stopOrCloseWhileTheGuardStarts()
{
    QFETCH(bool, byClosing);
    // The guard's whole time: a Stop that waited for it would end in its failed start.
    WindowFixture w;
    QVERIFY(w.show());
    const qint64 guard = startWithSilentGuard(w);
    QVERIFY2(guard > 0, "the guard answered before it could be stopped");
    QSignalSpy steps(&w.form, &TMainForm::jobStepReached);
    if (byClosing) {
        QCOMPARE(w.driver.closeAndRunProgramLoop(), 0);
        QVERIFY(!w.form.isVisible());
    } else {
        w.driver.click("StartButton");
        QVERIFY(w.driver.waitJobEnded(20000));
    }
    QVERIFY(!w.form.jobRunning());
    QVERIFY(steps.isEmpty()); // never past the guard
    // Only the question: no box of a failed start.
    QCOMPARE(w.dialogs.shown().size(), 1);
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is stopped by the user"));
    QVERIFY(!processAlive(guard));
    checkNothingRenamedOrLeft();
}

QTEST_MAIN(TestGuardStart)
#include "test_guardstart.moc"
