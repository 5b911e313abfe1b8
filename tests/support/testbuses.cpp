/*
 * Starts the buses and sets both environment variables last, so that a failed start leaves the
 * environment as it was. Programs started afterwards inherit them.
 */
#include "support/testbuses.h"

#include <QFile>

bool TestBuses::start(System system)
{
    if (!m_session.start())
        return false;
    if (system == System::Private) {
        if (!m_system.start())
            return false;
        m_systemAddress = m_system.address();
    } else {
        if (!m_nowhere.isValid())
            return false;
        // The directory exists but nothing creates "none" in it.
        m_systemAddress = QStringLiteral("unix:path=") + m_nowhere.filePath(QStringLiteral("none"));
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_session.address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QFile::encodeName(m_systemAddress));
    return true;
}
