// The elapsed clock in the status bar and the Update button, during real jobs of the fake encoder.

#include "conversion/convertstate.h"
#include "conversion/tickcount.h"
#include "support/fakeencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using namespace TestSupport;

// Stands in for the desktop's browser.
class TestElapsedClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void tickCounterWrapStillGivesTrueTime_data();
    void tickCounterWrapStillGivesTrueTime();
    void clockTicksWhileEncoderIsSilent();
    void shortJobLeavesClockAsItWas();

private:
    QString silentJob(const QString &name, int silenceMs);
    QTemporaryDir m_dir;
};

void TestElapsedClock::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestElapsedClock::cleanup()
{
    TickCount::setSource({});
    QCOMPARE(ConvertState, csIdle);
}

QString TestElapsedClock::silentJob(const QString &name, int silenceMs)
{
    const QString input = m_dir.filePath(name);
    writeFakeScript(input,
                    {QStringLiteral("write-output"), QStringLiteral("sleep %1").arg(silenceMs)});
    return input;
}

void TestElapsedClock::tickCounterWrapStillGivesTrueTime_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("now");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << 1000u << 3724456u << "01:02:03";
    QTest::newRow("across the wrap") << 0xFFFFFC18u << 61000u - 1000u << "00:01:01";
    QTest::newRow("100 hours cut to two digits") << 0u << 360005000u << "00:00:05";
}

void TestElapsedClock::tickCounterWrapStillGivesTrueTime()
{
    QFETCH(quint32, start);
    QFETCH(quint32, now);
    WindowFixture w;
    StartTick = start;
    TickCount::setSource([now] { return now; });
    w.form.Timer1Timer();
    QTEST(w.form.statusPanelText(1), "shown");
}

void TestElapsedClock::clockTicksWhileEncoderIsSilent()
{
    WindowFixture w;
    QSignalSpy ended(&w.form, &TMainForm::jobEnded);
    w.driver.setPaths(silentJob(QStringLiteral("quiet.fake"), 3500),
                      m_dir.filePath(QStringLiteral("q.avi")));
    QElapsedTimer job;
    job.start();
    w.driver.click("StartButton");
    // The encoder says nothing at all, yet the clock goes on.
    QTRY_COMPARE_WITH_TIMEOUT(w.form.statusPanelText(1), QStringLiteral("00:00:02"), 10000);
    QVERIFY(ended.isEmpty());
    QVERIFY(ended.wait(10000));
    const qint64 jobSeconds = job.elapsed() / 1000;
    // The last tick stays: at least the one seen above, never more than the job lasted (a busy
    // machine may start the idle-priority encoder late, so the job may last longer than 3.5 s).
    const QString last = w.form.statusPanelText(1);
    const int lastSeconds =
        QTime::fromString(last, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 1000;
    QVERIFY2(lastSeconds >= 2 && lastSeconds <= jobSeconds,
             qPrintable(QStringLiteral("%1 after a job of %2 s").arg(last).arg(jobSeconds)));
    QTest::qWait(1500);
    QCOMPARE(w.form.statusPanelText(1), last); // kept after the job

    // The next job does not reset it; a job shorter than a second never ticks.
    w.driver.setPaths(silentJob(QStringLiteral("brief.fake"), 0),
                      m_dir.filePath(QStringLiteral("b.avi")));
    QVERIFY(w.driver.startAndWait());
    QCOMPARE(w.form.statusPanelText(1), last);
}

void TestElapsedClock::shortJobLeavesClockAsItWas()
{
    WindowFixture w;
    w.driver.setPaths(silentJob(QStringLiteral("instant.fake"), 0),
                      m_dir.filePath(QStringLiteral("i.avi")));
    QVERIFY(w.driver.startAndWait());
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(w.form.statusPanelText(1), QStringLiteral("00:00:00"));
}

QTEST_MAIN(TestElapsedClock)
#include "test_elapsedclock.moc"
