#include "fakeavi.h"
#include "platform.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <mutex>
#include <sstream>
#include <thread>

#include <windows.h>

#include <shellapi.h>

namespace {

enum class StopMode { Obey, Ignore, Count };

std::atomic<StopMode> stopMode{StopMode::Obey};
std::atomic<int> stopsSeen{0};
std::mutex finishing;
std::string outputPath;
bool writesOutput = false;
std::string termsPath;

std::string utf8(const wchar_t *text, int length = -1)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    if (length < 0 && !result.empty())
        result.pop_back(); // the terminating zero
    return result;
}

std::filesystem::path nativePath(const std::string &path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// As FFmpeg finishes on a stop: the file it has begun is closed and complete.
[[noreturn]] void finishAsStopped()
{
    const std::lock_guard lock(finishing);
    if (writesOutput)
        std::ofstream(nativePath(outputPath), std::ios::binary)
            << FakeAvi::file(FakeAvi::Kind::Finished);
    std::fflush(nullptr);
    ::ExitProcess(0);
}

// FFmpeg's key reading: on Windows it peeks at a pipe on its standard input and takes "q" as the
// request to finish. Anything else is passed over, and the end of the input ends the listening.
void readKeys()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    char key = 0;
    DWORD count = 0;
    while (::ReadFile(input, &key, 1, &count, nullptr) && count == 1) {
        if (key != 'q')
            continue;
        switch (stopMode.load()) {
        case StopMode::Ignore:
            break;
        case StopMode::Count: {
            std::ofstream(nativePath(termsPath), std::ios::app | std::ios::binary) << "term\n";
            ++stopsSeen;
            break;
        }
        case StopMode::Obey:
            FakePlatform::writeAll(2, "[q] command received. Exiting.\n");
            finishAsStopped();
        }
    }
}

} // namespace

namespace FakePlatform {

void prepare()
{
    // The bytes of the script, never a carriage return added before each line feed.
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    // A crash ends the process; no dialog waits for someone to close it.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

std::vector<std::string> arguments(int, char **)
{
    // argv holds the ANSI code page's idea of the names; the wide command line holds them all.
    int count = 0;
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(utf8(wide[i]));
    ::LocalFree(wide);
    return result;
}

void listenForStop(const std::string &output, bool scriptWritesOutput)
{
    outputPath = output;
    writesOutput = scriptWritesOutput;
    std::thread(readKeys).detach();
}

void writeAll(int stream, const std::string &text)
{
    const HANDLE handle = ::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<size_t>(text.size() - done, 1 << 20));
        if (!::WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

long long processId()
{
    return ::GetCurrentProcessId();
}

std::string childFacts()
{
    wchar_t cwd[MAX_PATH * 4] = {};
    ::GetCurrentDirectoryW(DWORD(std::size(cwd)), cwd);
    const DWORD inputType = ::GetFileType(::GetStdHandle(STD_INPUT_HANDLE));
    BOOL inJob = FALSE;
    ::IsProcessInJob(::GetCurrentProcess(), nullptr, &inJob);
    std::ostringstream facts;
    facts << "priority-class=" << ::GetPriorityClass(::GetCurrentProcess())
          << "\nconsole-window=" << (::GetConsoleWindow() != nullptr ? 1 : 0)
          << "\nstdin-pipe=" << (inputType == FILE_TYPE_PIPE ? 1 : 0)
          << "\nin-job=" << (inJob ? 1 : 0) << "\ncwd=" << utf8(cwd) << "\n";
    return facts.str();
}

void ignoreStops()
{
    stopMode = StopMode::Ignore;
}

void countStops(const std::string &path)
{
    termsPath = path;
    stopMode = StopMode::Count;
}

int stopsCounted()
{
    return stopsSeen;
}

void endAfterCountedStop()
{
    finishAsStopped();
}

void crash()
{
    // The exit status of an access violation, without the debugger wine would start for a real one.
    ::TerminateProcess(::GetCurrentProcess(), DWORD(EXCEPTION_ACCESS_VIOLATION));
    ::ExitProcess(DWORD(EXCEPTION_ACCESS_VIOLATION));
}

} // namespace FakePlatform
