/*
 * Polls an encoder through its callbacks until its output and latest text reach the wanted point.
 */
#include "stoppoint.h"

#include "support/clock.h"

#include <QFileInfo>

using TestSupport::monotonicNs;

int stopPhaseMs(int round)
{
    // Rounds 0 to 4 give 50, 150, 250, 350 and 450 ms; round 5 is back at 50.
    return 50 + 100 * (round % 5);
}

bool reachStopPoint(const BusyEncoder &encoder, int phaseMs)
{
    constexpr qint64 NsPerMs = 1000000;
    const qint64 deadline = monotonicNs() + 30000 * NsPerMs;
    const auto waitFor = [&](const std::function<bool()> &done) {
        while (!done() && !encoder.ended() && monotonicNs() < deadline)
            encoder.pause();
        return done() && !encoder.ended();
    };
    if (!waitFor([&] { return QFileInfo(encoder.output).size() >= 1024 * 1024; }))
        return false;
    const qint64 since = monotonicNs();
    // The last wait rereads lastText() on each poll, so a newer text starts the phase again.
    return waitFor([&] { return encoder.lastText() > since; }) &&
           waitFor([&] { return monotonicNs() >= encoder.lastText() + phaseMs * NsPerMs; });
}
