#pragma once

#include <QString>

// FFmpeg without the program, to measure the program against: the encoder and the arguments the
// program's job would give it (EncoderContract), none of the window, the reading or the job's
// rules around it.
namespace BareFfmpeg {

enum class Priority {
    // As a user's shell starts it.
    Normal,
    // As the program starts its encoder, through the platform's own set-up (EncoderProcess, under
    // a guard): the idle class at nice 19, and back to normal scheduling with the stop.
    Program,
};

struct Conversion {
    double wallMs = 0;
    bool ok = false;
};

// One whole conversion, its text thrown away, timed from its start to its exit.
Conversion convert(const QString &ffmpeg, const QString &input, const QString &output,
                   Priority priority);

// A conversion whose text is read as it comes, stopped as the program stops its encoder (one
// polite stop to its process group) at the stop point phaseMs (stoppoint.h). Returns the time
// from the stop to its exit, seen on its pidfd as for the program's encoder, in ms; -1 when it
// never got going.
double stop(const QString &ffmpeg, const QString &input, const QString &output, Priority priority,
            int phaseMs);

} // namespace BareFfmpeg
