#pragma once

#include "conversion/windows/uniquehandle.h"

#include <windows.h>

// The job object a run's processes live in, for the program and its guard alike. No Qt here: the
// encoder's guard uses it too.
namespace JobObject {

// The exit code the job's processes end with when they are ended by force; QProcess reads it as a
// crash, as it does after its own kill().
constexpr UINT ForcedExitCode = 0xf291;

// A job that ends everything in it when its last handle closes; the handle is not inheritable, so
// that only the program (and the guard it hands a copy to) holds it. ERROR_SUCCESS or the system's
// error number.
DWORD create(UniqueHandle &job);
// Puts the process in the job unless it is there already: where the system could not create it
// there, it joins right after its start.
void ensureMember(HANDLE job, DWORD processId);
// Every process of the job back to the normal priority class.
void raiseToNormalPriority(HANDLE job);
// How many processes of the job still run.
DWORD activeProcesses(HANDLE job);

} // namespace JobObject
