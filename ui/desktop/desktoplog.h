#pragma once

#include <QLoggingCategory>

// What the desktop pieces do and what the desktop refuses them, at debug level and off by default:
// QT_LOGGING_RULES="vantrel.desktop.debug=true" shows why the dock shows nothing or no
// notification came.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
