#pragma once

#include "conversion/encoderguard.h"

#include <QString>

#include <windows.h>

// On Windows the program hands the guard what it needs to stop a run should the program die: the
// run's job and the writing end of the encoder's standard input, duplicated into the guard's
// process.
class EncoderGuard::HandOver final
{
public:
    // False, with the system's reason, when the guard cannot be told; the encoder must then not
    // start.
    bool give(HANDLE job, HANDLE encoderInput, QString &systemMessage) const;

private:
    friend class EncoderGuard;
    explicit HandOver(Platform &platform) : m_platform(platform) {}

    Platform &m_platform;
};
