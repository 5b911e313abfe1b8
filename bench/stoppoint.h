#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Where in a busy encoder's cycle a stop lands, the same for the program's encoder and for bare
// FFmpeg. FFmpeg 7 notices a SIGTERM only when its main thread next wakes to write a status text,
// every 500 ms, so its time to end depends on how long ago the last status text came; each round
// stops its encoders at the same point of that cycle, this long after a status text arrived, the
// point turning from round to round.
int stopPhaseMs(int round);

// An encoder converting a clip, as whoever started it sees it.
struct BusyEncoder {
    // The file it writes.
    QString output;
    // When its latest text arrived (TestSupport::monotonicNs()), -1 before any.
    std::function<qint64()> lastText;
    std::function<bool()> ended;
    // Lets about a millisecond pass, in which the encoder's text is taken in.
    std::function<void()> pause;
};

// Waits until the encoder has written 1 MB, then for the next text it writes from then on, then
// phaseMs more. False when it ended before that or 30 s went by.
bool reachStopPoint(const BusyEncoder &encoder, int phaseMs);
