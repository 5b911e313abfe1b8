// Jobs where no session bus is (the offscreen platform, a bare X session): the window works as it
// always did, silently, and never starts a bus connection. A process of its own, so nothing else
// here has touched a bus.

#include "support/fakeencoder.h"
#include "support/processes.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestLauncherWithoutBus : public QObject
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

void TestLauncherWithoutBus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_runtimeDir.isValid());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A desktop session's own bus may also wait at the runtime folder's standard socket; this
    // one, made for the test, has none.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
}

void TestLauncherWithoutBus::init()
{
    // Not a word on the terminal, from Qt or from us.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestLauncherWithoutBus::jobsRunAsBefore_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("status");

    // 100 ms after the duration line, so that the first status line comes in a piece of its own.
    QTest::newRow("complete") << progressScript(4, {1, 2, 3, 4}, 100) +
                                     QStringList{QStringLiteral("sleep 150"),
                                                 QStringLiteral("write-output")}
                              << false << "Converting is complete";
    QTest::newRow("stopped while showing progress")
        << progressScript(4, {1, 2}, 100) +
               QStringList{QStringLiteral("sleep 150"), QStringLiteral("sleep 60000")}
        << true << "Converting is stopped by the user";
}

void TestLauncherWithoutBus::jobsRunAsBefore()
{
    QFETCH(QStringList, script);
    QFETCH(bool, stop);
    const QString input = m_dir.filePath(QStringLiteral("job.fake"));
    writeFakeScript(input, script);
    WindowFixture w;
    const QString output = m_dir.filePath(QStringLiteral("job.avi"));
    QFile::remove(output);
    w.driver.setPaths(input, output);
    QVERIFY(w.show());

    QElapsedTimer job;
    job.start();
    w.driver.click("StartButton");
    // The bar moves as ever while the entry has nowhere to send it.
    QTRY_VERIFY_WITH_TIMEOUT(w.driver.progressBar()->position() >= 1, 30000);
    if (stop)
        w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(30000));
    qInfo("job ended after %lld ms", job.elapsed());

    QTEST(w.driver.statusLabel(), "status");
    QCOMPARE(w.driver.progressBar()->maximum(), 4);
    // No bus connection was tried, so Qt's bus thread never started.
    const QStringList threads = threadNames(QCoreApplication::applicationPid());
    QVERIFY(!threads.isEmpty());
    QVERIFY(!threads.contains(QStringLiteral("QDBusConnection")));
}

QTEST_MAIN(TestLauncherWithoutBus)
#include "test_launcherwithoutbus.moc"
