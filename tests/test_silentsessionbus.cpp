// A session bus that takes connections and never answers, met at start-up: the whole program on
// X11 (an X server of the test's own), where Qt's accessibility bridge joins the session bus on the
// window's thread as soon as a control's text is first set. Everywhere a session bus may be, the
// window must appear; what the program started to ask the bus must be gone by then.

#include "support/drivenprogram.h"
#include "support/processes.h"
#include "support/silentsocket.h"
#include "support/virtualdisplay.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace TestSupport;

namespace {
// Whether the environment names the silent bus, or it waits at the runtime folder's standard
// socket.
enum class Where { Named, StandardSocket };
} // namespace

Q_DECLARE_METATYPE(std::optional<SilentSocket::Kind>)
Q_DECLARE_METATYPE(Where)

class TestSilentSessionBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAppears_data();
    void windowAppears();

private:
    VirtualDisplay m_display;
};

void TestSilentSessionBus::initTestCase()
{
    QVERIFY2(m_display.start(), "the X server did not start");
}

void TestSilentSessionBus::windowAppears_data()
{
    // The socket that takes connections and never answers; none for a program the address starts.
    QTest::addColumn<std::optional<SilentSocket::Kind>>("socket");
    // The address, when no socket gives it.
    QTest::addColumn<QString>("address");
    QTest::addColumn<Where>("where");

    using K = SilentSocket::Kind;
    QTest::newRow("a socket in the file system")
        << std::optional(K::Path) << QString() << Where::Named;
    QTest::newRow("an abstract socket") << std::optional(K::Abstract) << QString() << Where::Named;
    QTest::newRow("tcp") << std::optional(K::Tcp) << QString() << Where::Named;
    // A program that reads and never writes. (Without an argument sleep ends at once, and libdbus
    // with it.)
    QTest::newRow("a program started for it (unixexec)")
        << std::optional<K>() << QStringLiteral("unixexec:path=/bin/sleep,argv1=600")
        << Where::Named;
    QTest::newRow("no address, the runtime folder's bus")
        << std::optional(K::Path) << QString() << Where::StandardSocket;
}

void TestSilentSessionBus::windowAppears()
{
    QFETCH(std::optional<SilentSocket::Kind>, socket);
    QFETCH(QString, address);
    QFETCH(Where, where);

    // The runtime folder is the test's own, so the desktop session's bus there stays out of it.
    QTemporaryDir runtimeDir;
    QVERIFY(runtimeDir.isValid());
    std::unique_ptr<SilentSocket> silent;
    if (socket) {
        silent =
            std::make_unique<SilentSocket>(*socket, *socket == SilentSocket::Kind::Path
                                                        ? runtimeDir.filePath(QStringLiteral("bus"))
                                                        : QString());
        QVERIFY(silent->isListening());
        address = silent->address();
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_display.name());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    if (where == Where::Named)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    else
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Nothing here may reach the machine's own system bus.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + runtimeDir.filePath(QStringLiteral("none")));

    DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
    program.process().setProcessEnvironment(environment);
    QVERIFY(program.start());
    // Without a bound of its own: a window that waits for the bus never appears at all.
    QVERIFY2(program.waitFor(QStringLiteral("shown"), 60000),
             "the window did not appear within a minute");
    QCOMPARE(childrenNotReaped(program.pid()), QList<qint64>());
}

QTEST_GUILESS_MAIN(TestSilentSessionBus)
#include "test_silentsessionbus.moc"
