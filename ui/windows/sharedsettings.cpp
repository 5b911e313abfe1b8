// On Windows Qt's shared settings are registry keys under HKEY_CURRENT_USER, which Qt opens, and
// creates, by that root. For as long as this lives the process's HKEY_CURRENT_USER stands for a key
// opened for reading only under which no "Software" exists: Qt finds nothing there and can create
// nothing. Only the making and the end of a file dialog are covered, never the time it shows, when
// the system's own dialog reads the user's keys.

#include "ui/sharedsettings.h"

#include <windows.h>

struct SharedSettingsOutOfReach::Platform {
    HKEY standIn = nullptr;
};

SharedSettingsOutOfReach::SharedSettingsOutOfReach() : m_platform(std::make_unique<Platform>())
{
    // "Control Panel" is there for every user and holds no "Software".
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel", 0, KEY_READ, &m_platform->standIn) !=
        ERROR_SUCCESS) {
        m_platform->standIn = nullptr;
        return;
    }
    if (::RegOverridePredefKey(HKEY_CURRENT_USER, m_platform->standIn) != ERROR_SUCCESS) {
        ::RegCloseKey(m_platform->standIn);
        m_platform->standIn = nullptr;
    }
}

SharedSettingsOutOfReach::~SharedSettingsOutOfReach()
{
    if (!m_platform->standIn)
        return;
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(m_platform->standIn);
}
