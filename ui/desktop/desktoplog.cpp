/*
 * Defines the desktop logging category, whose messages start at info level by default.
 */
#include "ui/desktop/desktoplog.h"

Q_LOGGING_CATEGORY(lcDesktop, "vantrel.desktop", QtInfoMsg)
