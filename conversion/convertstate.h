#pragma once

#include <QtGlobal>

// The job state shared by the Start/Stop button, the close query and the running job.
enum TConvertState : quint8 {
    csIdle = 0,       // no job; Start begins one
    csConverting = 1, // a job is running
    csStopped = 2,    // the user asked the running job to stop, or the encoder is missing
    csClosing = 3,    // the window is closing
};

extern TConvertState ConvertState;

// Tick count taken when a job has locked the window; the elapsed clock counts from it.
extern quint32 StartTick;

// What a click on the Start/Stop button does to the state while a job runs (csIdle starts a job
// instead and is not handled here).
TConvertState stateAfterStopClick(TConvertState state);

// Where the window's job is, beside ConvertState: the one answer to whether a job runs.
enum class JobStage {
    None,      // no job
    Checking,  // the checks and the question before the window is locked
    Running,   // the window is locked and the encoder is looked for, started and run
    Reporting, // the final step and its report
};
