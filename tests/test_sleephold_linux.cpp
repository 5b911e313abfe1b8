// The machine kept awake while a job's encoder runs, on a session bus and a system bus of the
// test's own with a fake portal and a fake logind: the whole program's job endings with our fake
// encoder, logind's descriptor where there is no portal, refusals in the window, and a real
// conversion with Debian's FFmpeg as a bus monitor sees it.

#include "support/busmonitor.h"
#include "support/drivenprogram.h"
#include "support/fakedesktop.h"
#include "support/fakeencoder.h"
#include "support/jobendings.h"
#include "support/privatebus.h"
#include "support/processes.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/testbuses.h"
#include "support/windowfixture.h"

#include <QDBusConnection>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace TestSupport;

namespace {
// The reason given for a job that converts the file name: the name between first-strong isolates.
QString reasonFor(const QString &name)
{
    return QStringLiteral("Converting \u2068") + name + QStringLiteral("\u2069");
}
} // namespace

class TestSleepHoldLinux : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void jobEndingsReleaseTheInhibition_data();
    void jobEndingsReleaseTheInhibition();
    void logindWithoutPortal_data();
    void logindWithoutPortal();
    void refusalsLeaveTheJobAsItWas_data();
    void refusalsLeaveTheJobAsItWas();
    void reasonKeepsTheNameApart_data();
    void reasonKeepsTheNameApart();
    void realConversionAsABusMonitorSeesIt();

private:
    // Starts the whole program on the two buses and a job with our fake encoder; returns the
    // encoder's process id, or 0.
    qint64 startProgramJob(DrivenProgram &program, JobEnding ending);

    TestBuses m_buses;
    QTemporaryDir m_dir;
    QString m_input;
};

void TestSleepHoldLinux::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Before anything here asks for a bus: these are this process's buses, and the program's.
    QVERIFY2(m_buses.start(TestBuses::System::Private), "the private buses did not start");
    m_input = m_dir.filePath(QStringLiteral("job.fake"));
}

void TestSleepHoldLinux::cleanup()
{
    // The buses alone are left.
    QTRY_COMPARE(childProcesses().size(), qsizetype(2));
}

qint64 TestSleepHoldLinux::startProgramJob(DrivenProgram &program, JobEnding ending)
{
    // A job that shows its first second of progress, then ends as the row says.
    writeFakeScript(m_input, endingScript(ending, progressScript(100, {1}, 100), 1500));
    const QString output = m_dir.filePath(QStringLiteral("job.avi"));
    QFile::remove(output);
    program.process().setProcessEnvironment(
        DrivenProgram::withFolderFirstOnPath(QStringLiteral(VANTREL_FAKE_ENCODER_DIR)));
    return program.startJob(m_input, output);
}

void TestSleepHoldLinux::jobEndingsReleaseTheInhibition_data()
{
    QTest::addColumn<JobEnding>("ending");
    QTest::addColumn<QString>("end");

    QTest::newRow("complete") << JobEnding::Complete << "closed";
    QTest::newRow("failed") << JobEnding::Failed << "closed";
    QTest::newRow("stopped") << JobEnding::Stopped << "closed";
    QTest::newRow("window closed") << JobEnding::Closed << "closed";
    // Nothing of the program runs any more: the portal sees it leave the bus.
    QTest::newRow("program killed") << JobEnding::Killed << "left the bus";
}

void TestSleepHoldLinux::jobEndingsReleaseTheInhibition()
{
    QFETCH(JobEnding, ending);
    FakePortal portal(m_buses.sessionAddress());
    FakeLogind logind(m_buses.systemAddress());
    QVERIFY(portal.isPublished());
    QVERIFY(logind.isPublished());

    DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
    const qint64 encoder = startProgramJob(program, ending);
    QVERIFY(encoder > 0);
    // Taken while the encoder runs; the fake runs at idle priority, which a busy machine may keep
    // waiting, and each row's encoder runs on for a second and a half at least.
    QTRY_COMPARE_WITH_TIMEOUT(portal.held(), 1, 10000);
    QVERIFY(processAlive(encoder));
    const FakePortal::Inhibition taken = portal.inhibitions().constFirst();
    QCOMPARE(taken.window, QString());
    QCOMPARE(taken.flags, 4u); // suspend only: the screen may still blank and lock
    QCOMPARE(taken.options,
             (QVariantMap{{QStringLiteral("reason"), reasonFor(QStringLiteral("job.fake"))}}));

    QVERIFY(endJob(program, ending, encoder));
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(portal.held(), 0, 10000);
    QCOMPARE(portal.inhibitions().size(), qsizetype(1));
    QTEST(portal.inhibitions().constFirst().end, "end");
    // The portal answered: logind was never asked.
    QVERIFY(logind.inhibitions().isEmpty());
}

void TestSleepHoldLinux::logindWithoutPortal_data()
{
    QTest::addColumn<JobEnding>("ending");
    QTest::newRow("complete: the program closes the descriptor") << JobEnding::Complete;
    QTest::newRow("program killed: the kernel closes it") << JobEnding::Killed;
}

void TestSleepHoldLinux::logindWithoutPortal()
{
    QFETCH(JobEnding, ending);
    FakeLogind logind(m_buses.systemAddress());
    QVERIFY(logind.isPublished());

    DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
    const qint64 encoder = startProgramJob(program, ending);
    QVERIFY(encoder > 0);
    QTRY_COMPARE_WITH_TIMEOUT(logind.held(), 1, 10000);
    const FakeLogind::Inhibition taken = logind.inhibitions().constFirst();
    QCOMPARE(taken.what, QStringLiteral("sleep"));
    QCOMPARE(taken.who, QStringLiteral("Vantrel AVI Converter"));
    QCOMPARE(taken.why, reasonFor(QStringLiteral("job.fake")));
    QCOMPARE(taken.mode, QStringLiteral("block"));

    // The program holds the descriptor; the encoder and its guard, which outlive the program when
    // it is killed, must never hold it, or the inhibition would outlive the job.
    QVERIFY(holdsPipe(program.pid(), taken.pipe));
    QVERIFY(processAlive(encoder));
    QVERIFY(!holdsPipe(encoder, taken.pipe));
    QList<qint64> guards = childProcesses(program.pid());
    guards.removeIf([](qint64 pid) { return processName(pid) != u"encoder-guard"; });
    QCOMPARE(guards.size(), qsizetype(1));
    QVERIFY(!holdsPipe(guards.constFirst(), taken.pipe));

    QVERIFY(endJob(program, ending, encoder));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(logind.held(), 0, 10000);
    QCOMPARE(logind.inhibitions().size(), qsizetype(1));
    if (ending == JobEnding::Complete)
        QCOMPARE(program.process().state(), QProcess::Running);
}

void TestSleepHoldLinux::refusalsLeaveTheJobAsItWas_data()
{
    QTest::addColumn<QString>("portalRefusal"); // empty: no portal at all
    QTest::addColumn<QString>("logindRefusal");
    QTest::addColumn<bool>("logindAsked");

    // The desktop's word stands: logind is not asked behind its back.
    QTest::newRow("the portal refuses") << "org.freedesktop.DBus.Error.AccessDenied"
                                        << "" << false;
    QTest::newRow("the portal does not allow it") << "org.freedesktop.portal.Error.NotAllowed"
                                                  << "" << false;
    QTest::newRow("no portal, and logind refuses")
        << ""
        << "org.freedesktop.DBus.Error.AccessDenied" << true;
}

void TestSleepHoldLinux::refusalsLeaveTheJobAsItWas()
{
    QFETCH(QString, portalRefusal);
    QFETCH(QString, logindRefusal);
    std::unique_ptr<FakePortal> portal;
    if (!portalRefusal.isEmpty()) {
        portal = std::make_unique<FakePortal>(m_buses.sessionAddress());
        QVERIFY(portal->isPublished());
        portal->refuseWith(portalRefusal);
    }
    FakeLogind logind(m_buses.systemAddress());
    QVERIFY(logind.isPublished());
    logind.refuseWith(logindRefusal);

    writeFakeScript(m_input, progressScript(4, {1, 2, 3, 4}) << QStringLiteral("write-output"));
    WindowFixture w(WindowFixture::Desktop::Platform);
    w.driver.setPaths(m_input, m_dir.filePath(QStringLiteral("refused.avi")));
    QFile::remove(m_dir.filePath(QStringLiteral("refused.avi")));
    QVERIFY(w.driver.startAndWait(30000));

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(w.dialogs.shown().size(), qsizetype(1));
    if (portal) {
        QVERIFY(portal->drain(QDBusConnection::sessionBus()));
        QCOMPARE(portal->inhibitions().size(), qsizetype(1));
        QCOMPARE(portal->held(), 0);
    }
    QVERIFY(logind.drain(QDBusConnection::systemBus()));
    QFETCH(bool, logindAsked);
    QCOMPARE(logind.inhibitions().size(), qsizetype(logindAsked ? 1 : 0));
    QCOMPARE(logind.held(), 0);
}

void TestSleepHoldLinux::reasonKeepsTheNameApart_data()
{
    QTest::addColumn<bool>("portal");
    QTest::newRow("the portal") << true;
    QTest::newRow("logind, without a portal") << false;
}

void TestSleepHoldLinux::reasonKeepsTheNameApart()
{
    QFETCH(bool, portal);
    std::unique_ptr<FakePortal> fakePortal;
    if (portal) {
        fakePortal = std::make_unique<FakePortal>(m_buses.sessionAddress());
        QVERIFY(fakePortal->isPublished());
    }
    FakeLogind logind(m_buses.systemAddress());
    QVERIFY(logind.isPublished());
    // Raw, the override would turn around whatever the desktop writes after the reason.
    const QString name = QStringLiteral("job\u202Ekaf.fake");
    const QString input = m_dir.filePath(name);
    writeFakeScript(input, progressScript(4, {1, 2, 3, 4}) << QStringLiteral("write-output"));
    WindowFixture w(WindowFixture::Desktop::Platform);
    w.driver.setPaths(input, m_dir.filePath(QStringLiteral("apart.avi")));
    QFile::remove(m_dir.filePath(QStringLiteral("apart.avi")));
    QVERIFY(w.driver.startAndWait(30000));

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    if (portal) {
        QVERIFY(fakePortal->drain(QDBusConnection::sessionBus()));
        QCOMPARE(fakePortal->inhibitions().size(), qsizetype(1));
        QCOMPARE(fakePortal->inhibitions().constFirst().options.value(QStringLiteral("reason")),
                 QVariant(reasonFor(name)));
    } else {
        QVERIFY(logind.drain(QDBusConnection::systemBus()));
        QCOMPARE(logind.inhibitions().size(), qsizetype(1));
        QCOMPARE(logind.inhibitions().constFirst().why, reasonFor(name));
    }
}

void TestSleepHoldLinux::realConversionAsABusMonitorSeesIt()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("Debian's ffmpeg is not installed");
    const QString clip = m_dir.filePath(QStringLiteral("real clip.mkv"));
    QVERIFY(generateClip(clip, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=640x480:rate=25:duration=5"),
                                QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                QStringLiteral("-preset"), QStringLiteral("ultrafast")}));
    FakePortal portal(m_buses.sessionAddress());
    FakeNotifications notifications(m_buses.sessionAddress());
    QVERIFY(portal.isPublished());
    QVERIFY(notifications.isPublished());

    BusMonitor monitor;
    QVERIFY(monitor.start(
        m_buses.sessionAddress(),
        {QStringLiteral("type='method_call',interface='org.freedesktop.portal.Inhibit'"),
         QStringLiteral("type='method_call',interface='org.freedesktop.portal.Request'"),
         QStringLiteral("type='method_call',interface='org.freedesktop.Notifications'")}));

    DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
    QVERIFY(program.start());
    QVERIFY(program.waitFor(QStringLiteral("shown"), 20000));
    program.send(QStringLiteral("elsewhere"));
    program.sendJob(clip, m_dir.filePath(QStringLiteral("real clip.avi")));
    QVERIFY(monitor.waitFor("member=Notify", 300000));
    QVERIFY(monitor.waitFor("int32 -1", 5000));
    QVERIFY(monitor.stop());
    const QString calls = monitor.messages(QStringLiteral("method call"));
    qInfo().noquote() << "a real conversion on the session bus:\n" << calls;

    const qsizetype inhibit = calls.indexOf(QStringLiteral("member=Inhibit"));
    const qsizetype close =
        calls.indexOf(QStringLiteral("interface=org.freedesktop.portal.Request; "
                                     "member=Close"));
    const qsizetype notify = calls.indexOf(QStringLiteral("member=Notify"));
    QVERIFY(inhibit >= 0 && close > inhibit && notify > close);
    QVERIFY(calls.contains(QStringLiteral("uint32 4")));
    QVERIFY(calls.contains(
        QStringLiteral("string \"%1\"").arg(reasonFor(QStringLiteral("real clip.mkv")))));
    QVERIFY(calls.contains(QStringLiteral("string \"Converting is complete\"")));
    QVERIFY(calls.contains(QStringLiteral("string \"\u2068real clip.avi\u2069\"")));
    QCOMPARE(portal.held(), 0);
    QCOMPARE(portal.inhibitions().constFirst().end, QStringLiteral("closed"));
    QTRY_COMPARE(notifications.notifications().size(), qsizetype(1));
}

QTEST_MAIN(TestSleepHoldLinux)
#include "test_sleephold_linux.moc"
