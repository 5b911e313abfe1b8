#pragma once

// Qt joins the session bus by itself, on the window's thread and without any time limit: its
// accessibility bridge when a control's text is first set (its registration on the bus waits for
// ever), and on some desktops its platform theme while the application object is made. A session
// bus that takes connections but never answers would keep the window from ever appearing.
//
// Call before the application object exists. The session bus is probed as the desktop pieces probe
// it, within their time (DesktopBus::AnswerTimeoutMs); when it does not answer, this process and
// the programs it starts run as without a session bus, Qt's bridge and the desktop pieces
// included. A bus that answers costs one round trip.
void settleSessionBusAtStart();
