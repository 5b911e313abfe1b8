// The probe that tells a bus that answers from one that only takes connections, before Qt's bus
// thread is handed it: against real dbus-daemons of the test's own, running and stopped, on every
// transport the probe speaks, and sockets and programs that never answer. And the desktop's bus,
// which probes and joins on a thread of its own, when the system refuses it one, and which passes
// on a service's signals only from the service.

#include "support/fakedesktop.h"
#include "support/privatebus.h"
#include "support/processes.h"
#include "support/silentsocket.h"
#include "ui/desktop/linux/busprobe.h"
#include "ui/desktop/linux/desktopbus.h"

#include <QDBusMessage>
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
    void signalsOnlyFromTheNamesOwner();

private:
    PrivateBus m_bus;
    PrivateBus m_abstractBus;
    PrivateBus m_tcpBus;
    PrivateBus m_nonceBus;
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
    // The kernel picks the ports; the nonce bus names the file that holds its nonce.
    QVERIFY(m_tcpBus.start(QStringLiteral("tcp:host=127.0.0.1,port=0")));
    QVERIFY2(m_tcpBus.address().startsWith(u"tcp:"), qPrintable(m_tcpBus.address()));
    QVERIFY(m_nonceBus.start(QStringLiteral("nonce-tcp:host=127.0.0.1,port=0")));
    QVERIFY2(m_nonceBus.address().contains(u"noncefile="), qPrintable(m_nonceBus.address()));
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
    // Silence that lasts: the probe waits its whole time. Anything else ends at once.
    QTest::addColumn<bool>("waits");

    using R = BusProbe::Result;
    const QString bus = QStringLiteral("@BUS@");
    QTest::newRow("a running bus") << bus << false << R::Answered << false;
    // The kernel takes the connection; nobody reads it.
    QTest::newRow("a stopped bus") << bus << true << R::Silent << true;
    QTest::newRow("no socket there")
        << QStringLiteral("unix:path=@DIR@/none") << false << R::Silent << false;
    // libdbus tries the entries in turn until one takes the connection.
    QTest::newRow("a dead entry, then the bus")
        << QStringLiteral("unix:path=@DIR@/none;@BUS@") << false << R::Answered << false;
    // Values are %-escaped in addresses; this one spells the bus's own path.
    QTest::newRow("an escaped path")
        << QStringLiteral("unix:path=@ESCAPED@,guid=0") << false << R::Answered << false;
    QTest::newRow("another transport first")
        << QStringLiteral("launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET;@BUS@") << false
        << R::Unprobed << false;
    // Older sessions' buses listen on a name outside the file system.
    QTest::newRow("a bus on an abstract name")
        << QStringLiteral("@ABSTRACT@") << false << R::Answered << false;
    QTest::newRow("an abstract name nobody listens on")
        << QStringLiteral("unix:abstract=/vantrel/none-%1").arg(::getpid()) << false << R::Silent
        << false;
    QTest::newRow("nothing") << QString() << false << R::Silent << false;

    QTest::newRow("a bus on tcp") << QStringLiteral("@TCP@") << false << R::Answered << false;
    // Looked up on a thread of its own, since a resolver may not answer either.
    QTest::newRow("a bus on tcp, its host by name")
        << QStringLiteral("tcp:host=localhost,port=@TCPPORT@") << false << R::Answered << false;
    QTest::newRow("a tcp port nobody listens on, then the bus")
        << QStringLiteral("tcp:host=127.0.0.1,port=1;@BUS@") << false << R::Answered << false;
    QTest::newRow("a tcp port that takes connections and never answers")
        << QStringLiteral("@SILENTTCP@") << false << R::Silent << true;
    QTest::newRow("a bus on nonce-tcp")
        << QStringLiteral("@NONCE@") << false << R::Answered << false;
    // The bus closes a connection that does not begin with its nonce.
    QTest::newRow("nonce-tcp without its nonce")
        << QStringLiteral("nonce-tcp:host=127.0.0.1,port=@NONCEPORT@,noncefile=@DIR@/none") << false
        << R::Silent << false;

    // What a bus says first: whatever the program writes counts as an answer.
    QTest::newRow("a program that answers (unixexec)")
        << QStringLiteral("unixexec:path=echo,argv1=REJECTED%20EXTERNAL") << false << R::Answered
        << false;
    QTest::newRow("a program that never answers")
        << QStringLiteral("unixexec:path=/bin/sleep,argv1=600") << false << R::Silent << true;
    QTest::newRow("a program that is not there")
        << QStringLiteral("unixexec:path=@DIR@/none") << false << R::Silent << false;
}

void TestBusProbe::answers()
{
    QFETCH(QString, address);
    QFETCH(bool, frozen);
    QFETCH(bool, waits);
    const SilentSocket silentTcp(SilentSocket::Kind::Tcp);
    QVERIFY(silentTcp.isListening());
    QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(m_socketPath));
    const auto port = [](const QString &tcpAddress) {
        return tcpAddress.section(QStringLiteral("port="), 1).section(u',', 0, 0);
    };
    address.replace(QStringLiteral("@BUS@"), m_bus.address())
        .replace(QStringLiteral("@DIR@"), m_dir.path())
        .replace(QStringLiteral("@ESCAPED@"), escaped)
        .replace(QStringLiteral("@ABSTRACT@"), m_abstractBus.address())
        .replace(QStringLiteral("@TCPPORT@"), port(m_tcpBus.address()))
        .replace(QStringLiteral("@TCP@"), m_tcpBus.address())
        .replace(QStringLiteral("@SILENTTCP@"), silentTcp.address())
        .replace(QStringLiteral("@NONCEPORT@"), port(m_nonceBus.address()))
        .replace(QStringLiteral("@NONCE@"), m_nonceBus.address());
    if (frozen)
        QVERIFY(m_bus.freeze());
    const QList<qint64> children = TestSupport::childrenNotReaped(::getpid());

    constexpr int TimeoutMs = 500;
    QElapsedTimer timer;
    timer.start();
    const BusProbe::Result result = BusProbe::ask(address, TimeoutMs);
    const qint64 tookMs = timer.elapsed();

    qInfo("answered in %lld ms", tookMs);
    QTEST(result, "expected");
    // Only silence waits, and never longer than it was allowed to.
    QVERIFY2(tookMs < (waits ? TimeoutMs + 400 : 400), qPrintable(QString::number(tookMs)));
    if (waits)
        QVERIFY2(tookMs >= TimeoutMs - 5, qPrintable(QString::number(tookMs)));
    // A program started for the probe is gone and reaped, whatever it did.
    QCOMPARE(TestSupport::childrenNotReaped(::getpid()), children);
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

void TestBusProbe::signalsOnlyFromTheNamesOwner()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    FakeNotifications server(m_bus.address());
    QVERIFY(server.isPublished());
    ForgedNotifications forger(m_bus.address());
    DesktopBus bus(DesktopBus::Kind::Session);
    bus.listen(QStringLiteral("org.freedesktop.Notifications"),
               QStringLiteral("/org/freedesktop/Notifications"),
               QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    QStringList senders;
    connect(&bus, &DesktopBus::received, this,
            [&](const QDBusMessage &signal) { senders << signal.service(); });
    QVERIFY(joinBus(bus));

    // The forger's go first: had they come through, they would be seen before the server's.
    forger.send(QStringLiteral("ActionInvoked"), 1, QStringLiteral("default"), 3);
    QVERIFY(forger.flush());
    server.send(QStringLiteral("ActionInvoked"), 1, QStringLiteral("default"));
    QVERIFY(server.flush());

    QTRY_VERIFY(senders.contains(server.uniqueName()));
    QCOMPARE(senders, QStringList{server.uniqueName()});
}

QTEST_GUILESS_MAIN(TestBusProbe)
#include "test_busprobe.moc"
