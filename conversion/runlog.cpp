/*
 * Defines the run's log category, with info as the lowest level enabled by default.
 */
#include "conversion/runlog.h"

Q_LOGGING_CATEGORY(lcRun, "vantrel.run", QtInfoMsg)
