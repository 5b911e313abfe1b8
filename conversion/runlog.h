#pragma once

#include <QLoggingCategory>

// The encoder run, its guard and the old output's moves, at debug level and off by default:
// QT_LOGGING_RULES="vantrel.run.debug=true" shows them.
Q_DECLARE_LOGGING_CATEGORY(lcRun)
