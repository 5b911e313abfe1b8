// Start-up to a visible window on Windows: the program against the bare Qt window built the same
// way (bench/barewindow.cpp), both with the program's caption, in alternating rounds. Each round
// starts one of them and looks for a visible top-level window with that caption every
// millisecond, from just before CreateProcess; the driven program of the Linux benchmark does not
// build for Windows, and a look from outside times both alike. Prints figures, asserts nothing.
//
//   bench_windowsstartup [--runs N]

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr DWORD GiveUpMs = 30000;

double nowMs()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(frequency);
}

std::wstring besideThis(const wchar_t *relative)
{
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    return folder + relative;
}

// Milliseconds from just before the start to the window being visible; negative when it never was.
double timeToWindow(const std::wstring &program, const wchar_t *caption)
{
    std::wstring commandLine = L'"' + program + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const double begun = nowMs();
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started))
        return -1;
    double shown = -1;
    while (nowMs() - begun < GiveUpMs) {
        const HWND window = ::FindWindowW(nullptr, caption);
        if (window && ::IsWindowVisible(window)) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == started.dwProcessId) {
                shown = nowMs() - begun;
                break;
            }
        }
        if (::WaitForSingleObject(started.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    ::TerminateProcess(started.hProcess, 0);
    ::WaitForSingleObject(started.hProcess, 5000);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return shown;
}

void print(const char *name, std::vector<double> times)
{
    if (times.empty()) {
        std::printf("%-28s no window appeared\n", name);
        return;
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("%-28s median %7.1f ms  min-max %7.1f - %7.1f ms  (%zu runs)\n", name, median,
                times.front(), times.back(), n);
}
} // namespace

int main(int argc, char *argv[])
{
    int runs = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    const wchar_t *caption = L"Vantrel AVI Converter";
    const std::wstring program = besideThis(L"vantrel-avi-converter.exe");
    const std::wstring bare = besideThis(L"bare-window-windows.exe");
    // One start of each first, unmeasured: the first start of either reads its DLLs from disk.
    timeToWindow(program, caption);
    timeToWindow(bare, caption);
    std::vector<double> programTimes, bareTimes;
    for (int round = 0; round < runs; ++round) {
        // Alternating which goes first, so that neither always follows the other's exit.
        for (int k = 0; k < 2; ++k) {
            const bool programTurn = (round + k) % 2 == 0;
            const double ms = timeToWindow(programTurn ? program : bare, caption);
            if (ms >= 0)
                (programTurn ? programTimes : bareTimes).push_back(ms);
        }
    }
    std::printf("Start-up to a visible window, alternating rounds:\n");
    print("the program", programTimes);
    print("a bare Qt window", bareTimes);
    return programTimes.empty() || bareTimes.empty() ? 1 : 0;
}
