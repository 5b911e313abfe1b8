// The probe that tells a bus that answers from one that only takes connections, before Qt's bus
// thread is handed it: against a real dbus-daemon of the test's own, running and stopped. And the
// desktop's bus, which probes and joins on a thread of its own, when the system refuses it one.

#include "support/privatebus.h"
#include "ui/desktop/busprobe.h"
#include "ui/desktop/desktopbus.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

Q_DECLARE_METATYPE(BusProbe::Result)

class TestBusProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void cancelledWaitEndsAtOnce();
    void refusedThreadIsNoBusUntilTheNextUse();

private:
    PrivateBus m_bus;
    PrivateBus m_abstractBus;
    QTemporaryDir m_dir;
    QString m_socketPath;
};

void TestBusProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_bus.start(), "the private bus did not start");
    // dbus-daemon's session configuration listens on a socket in a folder of its own.
    const QString address = m_bus.address();
    QVERIFY2(address.startsWith(u"unix:path="), qPrintable(address));
    m_socketPath = QUrl::fromPercentEncoding(address.section(u',', 0, 0).mid(10).toUtf8());
    QVERIFY(m_abstractBus.start(QStringLiteral("unix:abstract=/vantrel/probe-%1").arg(::getpid())));
    QVERIFY2(m_abstractBus.address().startsWith(u"unix:abstract="),
             qPrintable(m_abstractBus.address()));
}

void TestBusProbe::init()
{
    QVERIFY(m_bus.thaw());
}

void TestBusProbe::cleanup()
{
    QVERIFY(m_bus.thaw());
}

void TestBusProbe::answers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<BusProbe::Result>("expected");

    using R = BusProbe::Result;
    const QString bus = QStringLiteral("@BUS@");
    QTest::newRow("a running bus") << bus << false << R::Answered;
    // The kernel completes the connection; nobody reads it.
    QTest::newRow("a stopped bus") << bus << true << R::Silent;
    QTest::newRow("no socket there")
        << QStringLiteral("unix:path=@DIR@/none") << false << R::Silent;
    // libdbus tries the entries in turn until one takes the connection.
    QTest::newRow("a dead entry, then the bus")
        << QStringLiteral("unix:path=@DIR@/none;@BUS@") << false << R::Answered;
    // Values are %-escaped in addresses; this one spells the bus's own path.
    QTest::newRow("an escaped path")
        << QStringLiteral("unix:path=@ESCAPED@,guid=0") << false << R::Answered;
    QTest::newRow("another transport first")
        << QStringLiteral("tcp:host=localhost,port=1;@BUS@") << false << R::NotLocal;
    // Older sessions' buses listen on a name outside the file system.
    QTest::newRow("a bus on an abstract name")
        << QStringLiteral("@ABSTRACT@") << false << R::Answered;
    QTest::newRow("an abstract name nobody listens on")
        << QStringLiteral("unix:abstract=/vantrel/none-%1").arg(::getpid()) << false << R::Silent;
    QTest::newRow("nothing") << QString() << false << R::Silent;
}

void TestBusProbe::answers()
{
    QFETCH(QString, address);
    QFETCH(bool, frozen);
    QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(m_socketPath));
    address.replace(QStringLiteral("@BUS@"), m_bus.address())
        .replace(QStringLiteral("@DIR@"), m_dir.path())
        .replace(QStringLiteral("@ESCAPED@"), escaped)
        .replace(QStringLiteral("@ABSTRACT@"), m_abstractBus.address());
    if (frozen)
        QVERIFY(m_bus.freeze());

    constexpr int TimeoutMs = 500;
    QElapsedTimer timer;
    timer.start();
    const BusProbe::Result result = BusProbe::ask(address, TimeoutMs);
    const qint64 tookMs = timer.elapsed();

    qInfo("answered in %lld ms", tookMs);
    QTEST(result, "expected");
    // Only silence waits, and never longer than it was allowed to.
    QVERIFY2(tookMs < (frozen ? TimeoutMs + 400 : 400), qPrintable(QString::number(tookMs)));
    if (frozen)
        QVERIFY2(tookMs >= TimeoutMs - 5, qPrintable(QString::number(tookMs)));
}

void TestBusProbe::cancelledWaitEndsAtOnce()
{
    QVERIFY(m_bus.freeze());
    const int cancel = ::eventfd(0, EFD_CLOEXEC);
    QVERIFY(cancel >= 0);
    const quint64 once = 1;
    QCOMPARE(::write(cancel, &once, sizeof once), ssize_t(sizeof once));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(BusProbe::ask(m_bus.address(), 10000, cancel), BusProbe::Result::Silent);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    ::close(cancel);
}

void TestBusProbe::refusedThreadIsNoBusUntilTheNextUse()
{
    if (::geteuid() == 0)
        QSKIP("needs an ordinary user: root is not held to RLIMIT_NPROC");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    DesktopBus bus(DesktopBus::Kind::Session);
    int joined = 0;
    int without = 0;
    const auto use = [&] {
        bus.use(
            this, [&](const QDBusConnection &) { ++joined; }, [&] { ++without; });
    };

    // As when the encoder was refused for the same limit: the job's end still asks for the bus.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NPROC, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    QCOMPARE(::setrlimit(RLIMIT_NPROC, &none), 0);
    use();
    QCOMPARE(::setrlimit(RLIMIT_NPROC, &saved), 0);
    QCOMPARE(without, 1);
    QCOMPARE(joined, 0);

    // The limit gone, the next use joins the bus.
    use();
    QTRY_COMPARE(joined, 1);
    QCOMPARE(without, 1);
}

QTEST_GUILESS_MAIN(TestBusProbe)
#include "test_busprobe.moc"
