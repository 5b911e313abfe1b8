// The encoder's guard on Windows, a program of its own beside the converter (see encoderguard.cpp
// for the program's side). It follows the job as the program tells it on its standard input; when
// that pipe ends without the program's last word, the program is gone, and the guard keeps the
// job's promises in its place: the encoder is asked to finish as a Stop asks it, ended with its job
// after the grace, and an old output set aside is settled. No Qt: it starts in moments and needs
// no library beside it.

#include "conversion/aviprobe.h"
#include "conversion/windows/guardwords.h"
#include "conversion/windows/jobobject.h"
#include "conversion/windows/uniquehandle.h"
#include "conversion/windows/winfiles.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// After the forced end, how long the guard waits for the job to empty before it goes.
constexpr DWORD ReapWaitMs = 2000;
constexpr DWORD PollMs = 10;

bool readAll(HANDLE from, void *data, DWORD size)
{
    char *at = static_cast<char *>(data);
    while (size > 0) {
        DWORD got = 0;
        if (!::ReadFile(from, at, size, &got, nullptr) || got == 0)
            return false;
        at += got;
        size -= got;
    }
    return true;
}

bool writeWord(HANDLE to, GuardWords::Word word, std::uint32_t value)
{
    char message[1 + sizeof value];
    message[0] = word;
    std::memcpy(message + 1, &value, sizeof value);
    DWORD written = 0;
    return ::WriteFile(to, message, sizeof message, &written, nullptr) && written == sizeof message;
}

struct OldOutputAside {
    bool expected = false;
    WinFiles::Identity identity;
    std::wstring outputPath;
    std::wstring asidePath;
    // The file the program made at the output path for the encoder.
    bool newKnown = false;
    WinFiles::Identity made;
};

bool readPath(HANDLE from, std::uint32_t length, std::wstring &path)
{
    if (length == 0 || length > GuardWords::MaxPath)
        return false;
    path.assign(length, L'\0');
    return readAll(from, path.data(), DWORD(length * sizeof(wchar_t)));
}

bool readAside(HANDLE from, OldOutputAside &aside)
{
    GuardWords::AsideHeader header;
    aside.expected = false;
    if (!readAll(from, &header, sizeof header) ||
        !readPath(from, header.outputLength, aside.outputPath) ||
        !readPath(from, header.asideLength, aside.asidePath))
        return false;
    aside.identity = {header.volume, header.index};
    aside.expected = true;
    return true;
}

// Waits up to ms for every process of the job to be gone; true when they are.
bool waitJobEmpty(HANDLE job, DWORD ms)
{
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    while (JobObject::activeProcesses(job) > 0) {
        if (::GetTickCount64() >= deadline)
            return false;
        ::Sleep(PollMs);
    }
    return true;
}

// The same promise as a Stop: back to normal priority, one "q", then the whole job ended after
// the grace. True when it had to be ended by force: what it wrote is then no finished file.
bool stopJob(HANDLE job, HANDLE encoderInput, DWORD graceMs)
{
    JobObject::raiseToNormalPriority(job);
    DWORD written = 0;
    ::WriteFile(encoderInput, "q", 1, &written, nullptr);
    if (waitJobEmpty(job, graceMs))
        return false;
    ::TerminateJobObject(job, JobObject::ForcedExitCode);
    waitJobEmpty(job, ReapWaitMs);
    return true;
}

bool plays(const std::wstring &path)
{
    const UniqueHandle file(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size))
        return false;
    HANDLE handle = file.get();
    return AviProbe::examine(WinFiles::readAt, &handle, std::uint64_t(size.QuadPart)) ==
           AviProbe::Verdict::Plays;
}

// The job's promise, finished for a program that is gone: the old output is given up only for
// the new file, finished and playing, at the output path; otherwise it comes back, over the new
// file only, never over somebody else's; and where it cannot come back it is not left hidden.
void finishReplacement(const OldOutputAside &aside, bool forced)
{
    WinFiles::Identity waiting, atOutput;
    if (WinFiles::identify(aside.asidePath.c_str(), false, waiting) != ERROR_SUCCESS)
        return; // never set aside
    if (aside.newKnown && waiting == aside.made) {
        // Made under the hidden name and never put in place: the program's own empty file.
        WinFiles::giveUp(aside.asidePath.c_str());
        return;
    }
    if (!(waiting == aside.identity))
        return; // the name was another file's
    const DWORD found = WinFiles::identify(aside.outputPath.c_str(), false, atOutput);
    const bool newAtOutput = aside.newKnown && found == ERROR_SUCCESS && atOutput == aside.made;
    if (newAtOutput && !forced && plays(aside.outputPath)) {
        WinFiles::giveUp(aside.asidePath.c_str());
        return;
    }
    if (newAtOutput || WinFiles::isMissing(found)) {
        if (WinFiles::putBack(aside.asidePath.c_str(), aside.outputPath.c_str()) == ERROR_SUCCESS)
            return;
    }
    // Somebody else's entry has the name: the old one is shown under its hidden name without the
    // dot.
    const std::size_t cut = aside.asidePath.find_last_of(L'\\');
    if (cut == std::wstring::npos)
        return;
    std::wstring visible = aside.asidePath;
    visible.erase(cut + 1, 1);
    if (WinFiles::moveAside(aside.asidePath.c_str(), visible.c_str()) == ERROR_SUCCESS)
        WinFiles::setHidden(visible.c_str(), false);
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing of the guard may wait for a click: no dialog for a missing disk or a crash.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const HANDLE commands = ::GetStdHandle(STD_INPUT_HANDLE);
    UniqueHandle answers(::GetStdHandle(STD_OUTPUT_HANDLE));
    const long grace = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
    if (grace < 0 || grace > 60000) {
        writeWord(answers.get(), GuardWords::Failed, ERROR_INVALID_PARAMETER);
        return 1;
    }
    if (!writeWord(answers.get(), GuardWords::Ready, ::GetCurrentProcessId()))
        return 1;
    // Said once: the program reads nothing more of it.
    answers.reset();

    OldOutputAside aside;
    UniqueHandle job, encoderInput;
    for (;;) {
        char word = 0;
        if (!readAll(commands, &word, 1))
            break;
        if (word == GuardWords::Released)
            return 0;
        if (word == GuardWords::NoAside) {
            aside.expected = false;
        } else if (word == GuardWords::Aside) {
            if (!readAside(commands, aside))
                break;
        } else if (word == GuardWords::NewFile) {
            GuardWords::NewFileHeader header;
            if (!readAll(commands, &header, sizeof header))
                break;
            aside.made = {header.volume, header.index};
            aside.newKnown = true;
        } else if (word == GuardWords::Encoder) {
            GuardWords::EncoderHandles handles;
            if (!readAll(commands, &handles, sizeof handles))
                break;
            job.reset(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handles.job)));
            encoderInput.reset(
                reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handles.input)));
        } else {
            break;
        }
    }
    // The pipe has ended without the program's last word: the program is gone.
    bool forced = false;
    if (job && JobObject::activeProcesses(job.get()) > 0)
        forced = stopJob(job.get(), encoderInput.get(), DWORD(grace));
    if (aside.expected)
        finishReplacement(aside, forced);
    return 0;
}
