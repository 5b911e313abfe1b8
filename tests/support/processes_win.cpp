/*
 * Answers the tests' questions about processes through Win32. Lists come from Toolhelp snapshots
 * and facts about one process from a handle opened on its id; each helper closes what it opened
 * before it returns, so no state is shared between calls. A process that cannot be opened gives
 * the plain negative answer: false, 0 or Gone. The reported functions ask no system call but read
 * what the fake encoder noted beside its input. The rest are fixed answers for what does not vary
 * on this platform.
 */
#include "support/processes.h"

#include "conversion/windows/guardplatform.h"
#include "support/fakeencoder.h"
#include "support/files.h"

#include <QCoreApplication>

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
    // Process32FirstW fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof entry;
    for (bool more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry))
        visit(entry);
    ::CloseHandle(snapshot);
}
} // namespace

// A thread snapshot spans the whole system whatever id it is given, so the owner of each entry is
// compared here and the match added as 0 or 1. The result is 0 for a process that is gone and for
// a failed snapshot alike.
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

// TerminateProcess only begins the ending, so a caller that needs the process gone still has to
// wait for it. The exit code 1 differs from STILL_ACTIVE, so processAlive() sees the end.
bool endByForce(qint64 pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool ended = ::TerminateProcess(process, 1);
    ::CloseHandle(process);
    return ended;
}

QString programBesideThis(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name + QStringLiteral(".exe");
}

bool processAlive(qint64 pid)
{
    // The cast to DWORD below would turn a negative id into a large one that may belong to another
    // process.
    if (pid <= 0)
        return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so opening it
    // proves nothing; the exit code decides.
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
        // The parent is compared first, so processAlive() opens a handle only for this parent's
        // entries.
        if (entry.th32ParentProcessID == DWORD(parent) && processAlive(entry.th32ProcessID) &&
            !(wine && QString::fromWCharArray(entry.szExeFile) == u"explorer.exe"))
            children << entry.th32ProcessID;
    });
    return children;
}

// The name is the program's file name with its extension, such as "ffmpeg.exe", and empty when the
// id is not listed.
QString processName(qint64 pid)
{
    QString name;
    forEachProcess([&](const PROCESSENTRY32W &entry) {
        if (entry.th32ProcessID == DWORD(pid))
            name = QString::fromWCharArray(entry.szExeFile);
    });
    return name;
}

// Wine's ntdll exports wine_get_version and the one in Windows does not, so finding the function
// is enough; it is not called.
bool runsUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// GetPriorityClass also returns 0 on failure, so 0 stands for both failures and priorityOfClass()
// turns it into Gone.
quint32 priorityClass(qint64 pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return 0;
    const DWORD priority = ::GetPriorityClass(process);
    ::CloseHandle(process);
    return priority;
}

namespace {
// 0: the process is gone.
ProcessPriority priorityOfClass(quint32 priorityClass)
{
    switch (priorityClass) {
    case 0:
        return ProcessPriority::Gone;
    case IDLE_PRIORITY_CLASS:
        return ProcessPriority::Lowest;
    case NORMAL_PRIORITY_CLASS:
        return ProcessPriority::Normal;
    default:
        return ProcessPriority::Other;
    }
}
} // namespace

ProcessPriority priorityOf(qint64 pid)
{
    return priorityOfClass(priorityClass(pid));
}

bool mayRaisePriority()
{
    // The owner of a process may raise its class.
    return true;
}

bool priorityAtCreationIsKept()
{
    return !runsUnderWine();
}

bool lowerPriority(qint64 pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_SET_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool lowered = ::SetPriorityClass(process, IDLE_PRIORITY_CLASS);
    ::CloseHandle(process);
    return lowered;
}

bool stopAsksOnStandardInput()
{
    return true;
}

bool encodersRunInAJob()
{
    return true;
}

// The null job asks about any job at all, so the second process id is not needed. A guard that is
// gone or cannot be asked about counts as not kept apart.
bool guardKeptApartFromEncoder(qint64 guard, qint64)
{
    // A program of its own outside the encoder's job: ending the job's processes never ends it.
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, DWORD(guard));
    if (!process)
        return false;
    BOOL inJob = TRUE;
    const bool asked = ::IsProcessInJob(process, nullptr, &inJob);
    ::CloseHandle(process);
    return asked && !inJob;
}

std::optional<qsizetype> openDescriptors(qint64)
{
    return std::nullopt;
}

QString guardProcessName()
{
    return QStringLiteral("vantrel-encoder-guard.exe");
}

bool guardIsAProgramFile()
{
    return true;
}

void lookForGuardIn(const QString &folder)
{
    EncoderGuard::Platform::setProgramFolder(folder);
}

// The second half is the system's own text for the error, so the expected message follows the
// machine's language.
QString missingGuardReason()
{
    return QStringLiteral("Cannot start vantrel-encoder-guard.exe: ") +
           qt_error_string(ERROR_FILE_NOT_FOUND);
}

QString makeUnstartable(const QString &path)
{
    // A file that exists holds no program, whatever its name.
    Q_UNUSED(path);
    return qt_error_string(ERROR_BAD_EXE_FORMAT);
}

// The note is the class as a decimal number: "64" is IDLE_PRIORITY_CLASS and gives Lowest. A
// missing note gives Gone, and so does one that is no number, since toUInt() then returns 0.
ProcessPriority reportedPriority(const QString &inputPath)
{
    const QString noted = fakeChildFact(inputPath, QStringLiteral("priority-class"));
    return noted.isEmpty() ? ProcessPriority::Gone : priorityOfClass(noted.toUInt());
}

StandardInput reportedStandardInput(const QString &inputPath)
{
    return fakeChildFact(inputPath, QStringLiteral("stdin-pipe")) == u"1" ? StandardInput::Pipe
                                                                          : StandardInput::Other;
}

int fakeCrashStatus()
{
    return int(EXCEPTION_ACCESS_VIOLATION);
}

// A missing note counts as a window, so a test that expects none cannot pass on a note that was
// never written.
bool reportedConsoleWindow(const QString &inputPath)
{
    return fakeChildFact(inputPath, QStringLiteral("console-window")) != u"0";
}

} // namespace TestSupport
