#include "ui/desktop/linux/sessionbusatstart.h"

#include "ui/desktop/linux/busprobe.h"
#include "ui/desktop/linux/desktopbus.h"

#include <QtGlobal>

void settleSessionBusAtStart()
{
    using Kind = DesktopBus::Kind;
    if (!DesktopBus::isExpected(Kind::Session))
        return;
    if (BusProbe::ask(DesktopBus::address(Kind::Session), DesktopBus::AnswerTimeoutMs) !=
        BusProbe::Result::Silent)
        return;
    // Also in place of a silent socket at the standard place, which libdbus would try next.
    qputenv("DBUS_SESSION_BUS_ADDRESS", DesktopBus::NoBusAddress);
}
