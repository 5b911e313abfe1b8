// On Linux Qt's shared settings are files, found through the paths QSettings is given: they are
// pointed below /dev/null, where no file can be opened and no folder made, so a read finds nothing
// and a write fails without leaving anything behind.

#include "ui/sharedsettings.h"

#include <QSettings>

struct SharedSettingsOutOfReach::Platform {
};

SharedSettingsOutOfReach::SharedSettingsOutOfReach()
{
    // Once for the whole program, which has no settings of its own that these paths could hide.
    static const bool pointedAway = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, nowhere);
        return true;
    }();
    Q_UNUSED(pointedAway);
}

SharedSettingsOutOfReach::~SharedSettingsOutOfReach() = default;
