// Linked into the bare window for the benchmark: reports its first painted frame exactly as the
// driven program reports the converter's (tests/driver/firstpaint.h).

#include "driver/firstpaint.h"

#include <QCoreApplication>

namespace {
void installHook()
{
    watchFirstPaint();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installHook)
