/*
 * Decides once whether there is a session bus and remembers the answer, absence included.
 */
#include "ui/desktop/sessionbus.h"

#include <QDBusConnection>
#include <QFileInfo>

bool SessionBus::isAvailable()
{
    // isExpected() comes first, so that connection() is not even called where no bus is expected.
    if (m_state == State::Unknown)
        m_state = isExpected() && connection().isConnected() ? State::Present : State::Absent;
    return m_state == State::Present;
}

QDBusConnection SessionBus::connection() const
{
    return QDBusConnection::sessionBus();
}

bool SessionBus::isExpected()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}
