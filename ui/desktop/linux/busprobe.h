#pragma once

#include <QString>

// Whether the bus at a D-Bus address answers at all, asked the cheapest way: a connection by the
// address's own transport and the first word of the authentication, which any bus daemon answers
// at once. Qt joins a bus through libdbus, whose every step waits up to 25 s for an answer (its
// registration on the bus without any limit), on the one thread that carries all of the program's
// buses: a bus that takes connections but never answers (a frozen daemon) would hold every bus of
// the program that long.
namespace BusProbe {

enum class Result {
    Answered,
    Silent,   // refused, closed, no answer in time, or the wait was cancelled
    Unprobed, // a transport the probe does not speak (launchd, autolaunch…): left to libdbus
};

// The address's entries are tried in turn, as libdbus tries them, until one takes the connection:
// unix (a path or an abstract name), tcp and nonce-tcp (a host's name looked up within the time),
// and unixexec (the program started as libdbus starts it, in a process group of its own that is
// ended and reaped before this returns). timeoutMs covers them all. cancelFd becomes readable to
// end the wait early; -1 for none.
Result ask(const QString &address, int timeoutMs, int cancelFd = -1);

} // namespace BusProbe
