#pragma once

#include "conversion/encoderguard.h"

// On Linux the encoder's child tells the guard itself, between fork and exec, which process group
// it leads: a copy of the program's end of the connection is all it needs.
class EncoderGuard::HandOver final
{
public:
    // Whether there is a guard to tell.
    bool isThere() const { return m_channel >= 0; }
    // In the encoder's child, once it leads a process group of its own: the guard learns which
    // group to stop. System calls only. 0, or the system's error number when the guard cannot be
    // told; the encoder must then not run.
    int encoderJoins() const;

private:
    friend class EncoderGuard;
    explicit HandOver(int channel) : m_channel(channel) {}

    int m_channel = -1;
};
