/*
 * Asks Windows for this process's working set and handle count, with 0 when the memory query
 * fails.
 */
#include "support/memory.h"

#include <windows.h>

#include <psapi.h>

namespace TestSupport {

qint64 residentKb()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    // The size comes in bytes: 1048576 becomes 1024 kB.
    return qint64(counters.WorkingSetSize / 1024);
}

int openDescriptors()
{
    DWORD handles = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
    return int(handles);
}

} // namespace TestSupport
