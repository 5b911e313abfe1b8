#pragma once

#include "conversion/encoderguard.h"

#include <QString>

#include <windows.h>

// The guard on Windows as the program holds it.
struct EncoderGuard::Platform {
    // Hands the guard what it needs to stop a run should the program die: the run's job and the
    // writing end of the encoder's standard input. False, with the system's reason, when it cannot
    // be told; the encoder must then not start.
    bool handOver(HANDLE job, HANDLE encoderInput, QString &systemMessage);
};
