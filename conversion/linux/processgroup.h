#pragma once

#include "conversion/encoderprocess.h"

#include <sys/types.h>

// Looks at and raises the processes of the encoder's group through /proc. System calls only, with
// no memory taken, so the guard may call these between fork and its end as well as the program.

// Whether anything of a process group still runs. A member that has ended but waits to be reaped
// does not count: once its parent has gone, only the system reaps it, which may take a while.
bool groupHasLivingMember(pid_t group);

// Every thread of every living member of the group goes back to normal scheduling at nice 0.
// Best effort: without CAP_SYS_NICE or an RLIMIT_NICE the kernel refuses, and the encoder then
// merely finishes more slowly.
void raiseGroupToNormalScheduling(pid_t group);

// The same for the threads listed in taskFolder, an open /proc/PID/task of one process.
void raiseThreadsToNormalScheduling(int taskFolder);
