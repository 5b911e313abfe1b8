/*
 * Collects launcher updates from a bus over a connection of its own and lets a test wait for them.
 * The constructor subscribes to the updates and to a marker signal; take stores each update, while
 * takeMarker only counts. drain sends a marker on the sender's connection and runs the event loop
 * until the count rises, by which time the updates sent before it are in the list.
 */
#include "support/launcherlistener.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

namespace {
const QString MarkerInterface = QStringLiteral("com.vantrel.Test");
const QString MarkerMember = QStringLiteral("Drained");

QString nextConnectionName()
{
    // Qt hands back the existing connection for a name already in use, so each listener needs a
    // new one.
    static int count = 0;
    return QStringLiteral("launcher-listener-%1").arg(++count);
}
} // namespace

bool LauncherListener::Update::visible() const
{
    return properties.value(QStringLiteral("progress-visible")).toBool();
}

double LauncherListener::Update::progress() const
{
    // -1 tells an update without a progress from one at 0.
    return properties.value(QStringLiteral("progress"), -1.0).toDouble();
}

LauncherListener::LauncherListener(const QString &busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, nextConnectionName()))
{
    // No service and no path: a signal from anywhere is heard, so its path can be checked.
    m_listening = m_bus.isConnected() &&
                  m_bus.connect({}, {}, QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                QStringLiteral("Update"), this, SLOT(take(QDBusMessage))) &&
                  m_bus.connect({}, {}, MarkerInterface, MarkerMember, this, SLOT(takeMarker()));
    // A round trip after the subscriptions: the bus handles one connection's messages in order,
    // so once it answers it has taken them.
    m_listening = m_listening &&
                  m_bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

LauncherListener::~LauncherListener()
{
    // Qt keeps a named connection open until it is disconnected by name; dropping m_bus alone
    // would not close it.
    QDBusConnection::disconnectFromBus(m_bus.name());
}

void LauncherListener::take(const QDBusMessage &message)
{
    Update update;
    update.path = message.path();
    update.signature = message.signature();
    const QList<QVariant> arguments = message.arguments();
    update.uri = arguments.value(0).toString();
    // An update without a second argument is still stored, with empty properties.
    if (arguments.size() > 1)
        update.properties = qdbus_cast<QVariantMap>(arguments[1]);
    m_updates << update;
}

void LauncherListener::takeMarker()
{
    ++m_markers;
}

bool LauncherListener::drain(QDBusConnection sender, int timeoutMs)
{
    // One more than counted so far, so markers already heard do not satisfy the wait.
    const int expected = m_markers + 1;
    if (!sender.send(
            QDBusMessage::createSignal(QStringLiteral("/"), MarkerInterface, MarkerMember)))
        return false;
    return QTest::qWaitFor([&] { return m_markers >= expected; }, timeoutMs);
}
