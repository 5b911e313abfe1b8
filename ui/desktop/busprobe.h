#pragma once

#include <QString>

// Whether the bus at a D-Bus address answers at all, asked the cheapest way: a connection to its
// socket and the first word of the authentication, which any bus daemon answers at once. Qt joins
// a bus through libdbus, whose every step waits up to 25 s for an answer, on the one thread that
// carries all of the program's buses: a bus that takes connections but never answers (a frozen
// daemon) would hold every bus of the program that long.
namespace BusProbe {

enum class Result {
    Answered,
    Silent,   // refused, closed, no answer in time, or the wait was cancelled
    NotLocal, // not a local socket (tcp, launchd…): left to libdbus
};

// cancelFd becomes readable to end the wait early; -1 for none.
Result ask(const QString &address, int timeoutMs, int cancelFd = -1);

} // namespace BusProbe
