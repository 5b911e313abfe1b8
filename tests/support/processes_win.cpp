#include "support/processes.h"

#include <windows.h>

#include <tlhelp32.h>

namespace TestSupport {

namespace {
// Calls visit(entry) for each process the system lists.
template <typename Visit> void forEachProcess(Visit visit)
{
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry))
        visit(entry);
    ::CloseHandle(snapshot);
}
} // namespace

qsizetype threadCount(qint64 pid)
{
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    qsizetype count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (bool more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == DWORD(pid);
    ::CloseHandle(snapshot);
    return count;
}

bool permissionsStopThisProcess()
{
    return false;
}

bool encoderLookedForOnThePath()
{
    return false;
}

// Windows copies no running process: work never runs.
std::optional<qint64>
runInDyingCopy(const std::function<void(const std::function<void(qint64)> &tell)> &)
{
    return std::nullopt;
}

void dieHere()
{
    ::ExitProcess(0);
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

QList<qint64> childProcesses()
{
    return childProcesses(::GetCurrentProcessId());
}

QList<qint64> childProcesses(qint64 parent)
{
    // The list keeps an ended child's entry while a handle to it is open: only living ones count.
    // Wine starts its desktop, explorer.exe, as a child of the first program that shows a window;
    // it is wine's, not the program's.
    const bool wine = runsUnderWine();
    QList<qint64> children;
    forEachProcess([&](const PROCESSENTRY32W &entry) {
        if (entry.th32ParentProcessID == DWORD(parent) && processAlive(entry.th32ProcessID) &&
            !(wine && QString::fromWCharArray(entry.szExeFile) == u"explorer.exe"))
            children << entry.th32ProcessID;
    });
    return children;
}

QString processName(qint64 pid)
{
    QString name;
    forEachProcess([&](const PROCESSENTRY32W &entry) {
        if (entry.th32ProcessID == DWORD(pid))
            name = QString::fromWCharArray(entry.szExeFile);
    });
    return name;
}

bool runsUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

quint32 priorityClass(qint64 pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return 0;
    const DWORD priority = ::GetPriorityClass(process);
    ::CloseHandle(process);
    return priority;
}

} // namespace TestSupport
