#pragma once

#include <QtGlobal>

#include <memory>

// Qt's file dialogs read their state from the settings that every Qt program of the user shares
// when one is made, and write it back when one is destroyed (QtProject.conf in the user's
// configuration folder on Linux, HKCU\Software\QtProject in the registry on Windows). The program
// keeps nothing between runs: while one of these lives, those settings are out of Qt's reach, so
// nothing is read from them and nothing written. Made around a file dialog's making and its end.
class SharedSettingsOutOfReach final
{
    Q_DISABLE_COPY_MOVE(SharedSettingsOutOfReach)

public:
    SharedSettingsOutOfReach();
    ~SharedSettingsOutOfReach();

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
