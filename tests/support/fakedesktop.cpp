#include "support/fakedesktop.h"

#include "ui/desktop/desktopbus.h"

#include <QTest>

bool joinBus(DesktopBus &bus, int timeoutMs)
{
    QObject context;
    bool settled = false;
    bool joined = false;
    bus.use(
        &context, [&](const QDBusConnection &) { settled = joined = true; },
        [&] { settled = true; });
    return QTest::qWaitFor([&] { return settled; }, timeoutMs) && joined;
}
