// The guard's start on Windows, in a folder of this test's own: a guard file that never answers
// and a guard file that is not there are failed starts whose reasons name the guard's file, told
// from the event loop, which keeps running meanwhile; a guard released while it starts ends and
// tells nothing.

#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "support/clock.h"
#include "support/eventlatencyprobe.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace TestSupport;

namespace {
const QString GuardFile = QStringLiteral("vantrel-encoder-guard.exe");

QString besideTest(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString guardPath()
{
    return besideTest(GuardFile);
}

// The guard that never answers, built beside the test, put where the program looks for its guard.
bool putSilentGuard()
{
    QFile::remove(guardPath());
    return QFile::copy(besideTest(QStringLiteral("silentguard.exe")), guardPath());
}

struct Told {
    bool ready = false;
    QString systemMessage;
};
} // namespace

class TestGuardStartWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void cleanup();

    void silentGuardFailsFromTheEventLoop();
    void missingGuardIsNamed();
    void releasedWhileStartingTellsNothing();
};

void TestGuardStartWindows::cleanupTestCase()
{
    QFile::remove(guardPath());
}

void TestGuardStartWindows::cleanup()
{
    EncoderGuard::setReadyTimeoutMs(10000);
}

void TestGuardStartWindows::silentGuardFailsFromTheEventLoop()
{
    QVERIFY(putSilentGuard());
    EncoderGuard::setReadyTimeoutMs(2000);
    EncoderGuard guard;
    std::optional<Told> told;
    EventLatencyProbe probe;
    probe.start();
    const qint64 started = monotonicNs();
    guard.start(EncoderRun::StopGraceMs, [&](bool ready, const QString &systemMessage) {
        told = Told{ready, systemMessage};
    });
    const qint64 returned = monotonicNs();
    QVERIFY(guard.isStarting());
    QVERIFY(!told); // never from within the call
    const qint64 pid = guard.processId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 20000);
    const qint64 ended = monotonicNs();
    probe.stop();

    const std::vector<double> delays = probe.delaysHandledBy(started, ended);
    QVERIFY(!delays.empty());
    const double worst = *std::max_element(delays.begin(), delays.end());
    qInfo("start() returned after %.2f ms; event latency while the guard said nothing for %.1f s: "
          "%zu events, worst %.1f ms",
          double(returned - started) / 1e6, double(ended - started) / 1e9, delays.size(), worst);
    // Events were handled throughout: never one wait of the guard's whole timeout.
    QVERIFY2(worst < 1000, qPrintable(QString::number(worst)));

    QVERIFY(!told->ready);
    QCOMPARE(told->systemMessage, GuardFile + QStringLiteral(" did not answer within 2 s"));
    QVERIFY(!guard.isStarting());
    QVERIFY(!guard.isReady());
    QVERIFY(waitProcessGone(pid, 5000));
}

void TestGuardStartWindows::missingGuardIsNamed()
{
    QFile::remove(guardPath());
    QVERIFY(!QFile::exists(guardPath()));
    EncoderGuard guard;
    std::optional<Told> told;
    guard.start(EncoderRun::StopGraceMs, [&](bool ready, const QString &systemMessage) {
        told = Told{ready, systemMessage};
    });
    QVERIFY(!told);
    QTRY_VERIFY(told.has_value());
    QVERIFY(!told->ready);
    QVERIFY2(told->systemMessage.startsWith(QStringLiteral("Cannot start ") + GuardFile +
                                            QStringLiteral(": ")),
             qPrintable(told->systemMessage));
    // The synchronous way says the same.
    QString message;
    QVERIFY(!guard.make(EncoderRun::StopGraceMs, message));
    QCOMPARE(message, told->systemMessage);
}

void TestGuardStartWindows::releasedWhileStartingTellsNothing()
{
    QVERIFY(putSilentGuard());
    EncoderGuard guard;
    int told = 0;
    guard.start(EncoderRun::StopGraceMs, [&](bool, const QString &) { ++told; });
    const qint64 pid = guard.processId();
    QVERIFY(pid > 0);
    QTest::qWait(100);
    guard.release();
    QVERIFY(!guard.isStarting());
    QCOMPARE(guard.processId(), 0);
    QVERIFY(waitProcessGone(pid, 5000));
    QTest::qWait(200);
    QCOMPARE(told, 0);
}

QTEST_GUILESS_MAIN(TestGuardStartWindows)
#include "test_guardstart_windows.moc"
