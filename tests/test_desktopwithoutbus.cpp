// Jobs where the desktop's buses are missing or do not answer: the window works as it always did,
// silently, its events handled as promptly as in any job, and Qt's bus thread is never handed a
// bus that does not answer. A process of its own, so nothing else here has touched a bus.

#include "conversion/encoderrun.h"
#include "support/clock.h"
#include "support/eventlatencyprobe.h"
#include "support/fakedesktop.h"
#include "support/fakeencoder.h"
#include "support/figures.h"
#include "support/privatebus.h"
#include "support/processendwatch.h"
#include "support/processes.h"
#include "support/sanitizers.h"
#include "support/scripteddialogs.h"
#include "support/testbuses.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/desktop/linux/desktopbus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace TestSupport;

namespace {
enum class Buses { None, NeitherAnswers, OnlySessionAnswers };

// Runs an event loop, as the program's own, until done() holds; false after timeoutMs. QTest's
// waits sleep between turns of the loop, which would count as the window's latency.
bool runLoopUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || waited.hasExpired(timeoutMs))
            loop.quit();
    });
    check.start(1);
    if (!done())
        loop.exec();
    return done();
}
} // namespace

Q_DECLARE_METATYPE(Buses)

class TestDesktopWithoutBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void jobsRunAsBefore_data();
    void jobsRunAsBefore();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtimeDir;
};

void TestDesktopWithoutBus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_runtimeDir.isValid());
    // A desktop session's own bus may also wait at the runtime folder's standard socket; this
    // one, made for the test, has none.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
}

void TestDesktopWithoutBus::init()
{
    // Not a word on the terminal, from Qt or from us.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestDesktopWithoutBus::jobsRunAsBefore_data()
{
    QTest::addColumn<Buses>("buses");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("status");

    // 100 ms after the duration line, so that the first status line comes in a piece of its own.
    const QStringList complete =
        progressScript(4, {1, 2, 3, 4}, 100) +
        QStringList{QStringLiteral("sleep 150"), QStringLiteral("write-output")};
    const QStringList stopped =
        progressScript(4, {1, 2}, 100) +
        QStringList{QStringLiteral("sleep 150"), QStringLiteral("sleep 60000")};
    // The rows keep this order: the last one is the first to let Qt join a bus.
    QTest::newRow("no bus: complete")
        << Buses::None << complete << false << "Converting is complete";
    QTest::newRow("no bus: stopped while showing progress")
        << Buses::None << stopped << true << "Converting is stopped by the user";
    // A stopped daemon: the kernel takes the connection, nobody answers.
    QTest::newRow("neither bus answers: complete")
        << Buses::NeitherAnswers << complete << false << "Converting is complete";
    QTest::newRow("neither bus answers: stopped")
        << Buses::NeitherAnswers << stopped << true << "Converting is stopped by the user";
    // No portal, so logind is asked for on the silent system bus: the session bus must not wait
    // for it.
    QTest::newRow("only the session bus answers: complete")
        << Buses::OnlySessionAnswers << complete << false << "Converting is complete";
}

void TestDesktopWithoutBus::jobsRunAsBefore()
{
    QFETCH(Buses, buses);
    QFETCH(QStringList, script);
    QFETCH(bool, stop);

    TestBuses testBuses;
    std::unique_ptr<FakeNotifications> notifications;
    if (buses == Buses::None) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The machine's own system bus stays out of the test: the one named here is not there.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(m_runtimeDir.filePath(QStringLiteral("none"))));
    } else {
        QVERIFY(testBuses.start(TestBuses::System::Private));
        if (buses == Buses::OnlySessionAnswers) {
            notifications = std::make_unique<FakeNotifications>(testBuses.sessionAddress());
            QVERIFY(notifications->isPublished());
        } else {
            QVERIFY(testBuses.session().freeze());
        }
        QVERIFY(testBuses.system().freeze());
    }

    const QString input = m_dir.filePath(QStringLiteral("job.fake"));
    writeFakeScript(input, script);
    const QString output = m_dir.filePath(QStringLiteral("job.avi"));
    QFile::remove(output);
    WindowFixture w(WindowFixture::Desktop::Platform);
    w.driver.setPaths(input, output);
    QVERIFY(w.show());
    // The user is elsewhere, so a notification is due at the end wherever there is a bus for it.
    QWidget elsewhere;
    elsewhere.setAttribute(Qt::WA_QuitOnClose, false);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));

    EventLatencyProbe probe;
    probe.start();
    QSignalSpy steps(&w.form, &TMainForm::jobStepReached);
    w.driver.click("StartButton");
    const auto *run = w.driver.run();
    // The encoder starts once the job's guard is ready, from the event loop.
    while (w.form.jobRunning() && !(run && run->isRunning()) && steps.wait(30000)) {
    }
    // From the encoder running to its end: the job's two fixed 100 ms pauses lie outside, as in
    // the benchmark.
    const qint64 from = monotonicNs();
    // Once the run has ended, the window ends the job, with its fixed 100 ms pause, the same with
    // or without a bus: events still waiting then are the job's end's, not the job's.
    qint64 runEndedAt = -1;
    QMetaObject::Connection noting;
    if (run)
        noting = connect(run, &EncoderRun::finished, this, [&] { runEndedAt = monotonicNs(); });
    const auto stopNoting = qScopeGuard([&] { disconnect(noting); });
    QVERIFY(run && run->isRunning());
    const ProcessEndWatch encoder(run->processId());
    QVERIFY(encoder.isValid());
    // The bar moves as ever while the desktop pieces have nowhere to send anything.
    QVERIFY(runLoopUntil([&] { return w.driver.progressBar()->position() >= 1; }, 30000));
    if (stop)
        w.driver.click("StartButton");
    QElapsedTimer sinceEnd;
    QVERIFY(w.driver.waitJobEnded(30000));
    sinceEnd.start();
    probe.stop();
    QVERIFY(encoder.endedAtNs());

    QVERIFY(runEndedAt > 0);
    // Taken as the benchmarks take it.
    const Figures delays{probe.delaysHandledBy(from, runEndedAt)};
    const double p99 = delays.at(0.99);
    qInfo("event latency during the job: %zu samples, p50 %.2f ms, p99 %.2f ms, max %.2f ms",
          delays.values.size(), delays.at(0.5), p99, delays.max());
    QVERIFY(delays.values.size() >= 20);
    // docs/benchmarks.md aims at p99 < 50 ms for a normal job (measured: 0.17 ms). The fault this
    // catches is a stall of seconds (a bus joined on the window's thread: about 2000 ms), which
    // the sanitizers' slower steps on a busy machine must not be mistaken for (seen: 52 ms).
    const double bound = BuiltWithAddressSanitizer ? 250 : 50;
    QVERIFY2(p99 < bound, qPrintable(QString::number(p99)));

    QTEST(w.driver.statusLabel(), "status");
    QCOMPARE(w.driver.progressBar()->maximum(), 4);
    const qint64 self = QCoreApplication::applicationPid();
    if (buses == Buses::OnlySessionAnswers) {
        // Sent when the job ended, not once the silent system bus had been given up on.
        QTRY_COMPARE_WITH_TIMEOUT(notifications->notifications().size(), qsizetype(1), 5000);
        qInfo("notification taken %lld ms after the job's end", sinceEnd.elapsed());
        QCOMPARE(notifications->notifications().constFirst().summary,
                 QStringLiteral("Converting is complete"));
    } else {
        // No bus connection was made, so Qt's bus thread never started.
        QVERIFY(!threadNames(self).contains(QStringLiteral("QDBusConnection")));
    }
    // Whatever was still waiting for a silent bus gives up within its time, and its thread ends.
    QTRY_VERIFY_WITH_TIMEOUT(!threadNames(self).contains(QStringLiteral("desktop-bus")),
                             DesktopBus::AnswerTimeoutMs + 3000);
}

QTEST_MAIN(TestDesktopWithoutBus)
#include "test_desktopwithoutbus.moc"
