// The guard's end noticed: a guard killed while it is ready is reported once, from the event loop;
// a guard released or destroyed on purpose is never reported. Real guards (on Windows the
// vantrel-encoder-guard.exe beside this test), ended as a task manager ends them.

#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "support/processes.h"

#include <QTest>

#include <memory>

using namespace TestSupport;

namespace {
// Long enough for a report that was coming to have come.
constexpr int SettleMs = 500;
} // namespace

class TestGuardLost : public QObject
{
    Q_OBJECT

private slots:
    void killedGuardIsReportedOnce_data();
    void killedGuardIsReportedOnce();
    void guardEndedOnPurposeIsNeverReported_data();
    void guardEndedOnPurposeIsNeverReported();
};

void TestGuardLost::killedGuardIsReportedOnce_data()
{
    QTest::addColumn<bool>("toldBeforeReady");   // onLost before make()
    QTest::addColumn<bool>("toldDestroysGuard"); // the one told ends the guard there and then
    QTest::newRow("told once the guard is ready") << false << false;
    QTest::newRow("told before the guard is made") << true << false;
    QTest::newRow("the one told destroys the guard") << false << true;
}

void TestGuardLost::killedGuardIsReportedOnce()
{
    QFETCH(bool, toldBeforeReady);
    QFETCH(bool, toldDestroysGuard);
    auto guard = std::make_unique<EncoderGuard>();
    int reports = 0;
    bool synchronous = false;
    const auto lost = [&] {
        ++reports;
        if (synchronous)
            QFAIL("reported from within the kill, not from the event loop");
        if (toldDestroysGuard)
            guard.reset();
    };
    if (toldBeforeReady)
        guard->onLost(lost);
    QString message;
    QVERIFY2(guard->make(EncoderRun::StopGraceMs, message), qPrintable(message));
    if (!toldBeforeReady)
        guard->onLost(lost);
    const qint64 pid = guard->processId();

    synchronous = true;
    QVERIFY(endByForce(pid));
    QVERIFY(waitProcessGone(pid, 5000));
    synchronous = false;
    QTRY_COMPARE(reports, 1);
    QTest::qWait(SettleMs);
    QCOMPARE(reports, 1);
    QCOMPARE(guard == nullptr, toldDestroysGuard);
}

void TestGuardLost::guardEndedOnPurposeIsNeverReported_data()
{
    QTest::addColumn<bool>("destroyed");   // the guard destroyed, not released
    QTest::addColumn<bool>("killedAfter"); // its process ended by force at once as well
    QTest::newRow("released") << false << false;
    QTest::newRow("destroyed") << true << false;
    QTest::newRow("released, then killed") << false << true;
}

void TestGuardLost::guardEndedOnPurposeIsNeverReported()
{
    QFETCH(bool, destroyed);
    QFETCH(bool, killedAfter);
    auto guard = std::make_unique<EncoderGuard>();
    int reports = 0;
    guard->onLost([&] { ++reports; });
    QString message;
    QVERIFY2(guard->make(EncoderRun::StopGraceMs, message), qPrintable(message));
    const qint64 pid = guard->processId();

    if (destroyed)
        guard.reset();
    else
        guard->release();
    if (killedAfter)
        endByForce(pid); // it may have ended already
    QVERIFY(waitProcessGone(pid, 5000));
    QTest::qWait(SettleMs);
    QCOMPARE(reports, 0);
}

QTEST_GUILESS_MAIN(TestGuardLost)
#include "test_guardlost.moc"
