// The encoder's guard on Windows, a program of its own beside the converter (see encoderguard.cpp
// for the program's side). It follows the job as the program tells it on its standard input; when
// that pipe ends without the program's last word, the program is gone, and the guard keeps the
// job's promises in its place (GuardProtocol): the encoder is asked to finish as a Stop asks it,
// ended with its job after the grace, and an old output set aside is settled. Here are only its
// primitives on paths and the job's handles. No Qt: it starts in moments and needs no library
// beside it.

#include "conversion/aviprobe.h"
#include "conversion/guardprotocol.h"
#include "conversion/windows/guardwords.h"
#include "conversion/windows/jobobject.h"
#include "conversion/windows/uniquehandle.h"
#include "conversion/windows/winfiles.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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

bool writeNumbered(HANDLE to, GuardProtocol::Word word, std::uint32_t value)
{
    GuardProtocol::Numbered message;
    GuardProtocol::putNumbered(message, word, value);
    DWORD written = 0;
    return ::WriteFile(to, message, sizeof message, &written, nullptr) && written == sizeof message;
}

bool readPath(HANDLE from, std::uint32_t length, std::wstring &path)
{
    if (length == 0 || length > GuardWords::MaxPath)
        return false;
    path.assign(length, L'\0');
    return readAll(from, path.data(), DWORD(length * sizeof(wchar_t)));
}

HANDLE handleFrom(std::uint64_t value)
{
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

// What the guard knows of the job: the output's and the hidden path, whole, as the program told
// them with an old output; the new file's identity; the run's job and the encoder's input.
class WindowsSide final : public GuardProtocol::GuardSide
{
public:
    explicit WindowsSide(HANDLE commands) : m_commands(commands) {}

    bool receiveWord(char &word) override { return readAll(m_commands, &word, 1); }
    // Not a word this platform's program says.
    bool receiveFolder() override { return false; }

    bool receiveAside() override
    {
        GuardWords::AsideHeader header;
        m_asideExpected = false;
        if (!readAll(m_commands, &header, sizeof header) ||
            !readPath(m_commands, header.outputLength, m_outputPath) ||
            !readPath(m_commands, header.asideLength, m_asidePath))
            return false;
        m_old = {header.volume, header.index};
        m_asideExpected = true;
        return true;
    }

    void forgetAside() override { m_asideExpected = false; }

    bool receiveNewFile() override
    {
        GuardWords::NewFileHeader header;
        if (!readAll(m_commands, &header, sizeof header))
            return false;
        m_made = {header.volume, header.index};
        m_newKnown = true;
        return true;
    }

    bool receiveEncoder() override
    {
        GuardWords::EncoderHandles handles;
        if (!readAll(m_commands, &handles, sizeof handles))
            return false;
        m_job.reset(handleFrom(handles.job));
        m_encoderInput.reset(handleFrom(handles.input));
        return true;
    }

    bool runs() override { return m_job && JobObject::activeProcesses(m_job.get()) > 0; }
    void raiseToNormal() override { JobObject::raiseToNormalPriority(m_job.get()); }

    void askToFinish() override
    {
        DWORD written = 0;
        ::WriteFile(m_encoderInput.get(), "q", 1, &written, nullptr);
    }

    void endByForce() override { ::TerminateJobObject(m_job.get(), JobObject::ForcedExitCode); }
    long long nowMs() override { return (long long)::GetTickCount64(); }
    void pause(int ms) override { ::Sleep(DWORD(ms)); }

    SettleRule::Hidden atHidden() override
    {
        WinFiles::Identity waiting;
        if (!m_asideExpected ||
            WinFiles::identify(m_asidePath.c_str(), false, waiting) != ERROR_SUCCESS)
            return SettleRule::Hidden::Nothing;
        if (m_newKnown && waiting == m_made)
            return SettleRule::Hidden::OwnNew;
        return waiting == m_old ? SettleRule::Hidden::Old : SettleRule::Hidden::Nothing;
    }

    bool newAtName() override
    {
        WinFiles::Identity atOutput;
        return m_newKnown && !m_outputPath.empty() &&
               WinFiles::identify(m_outputPath.c_str(), false, atOutput) == ERROR_SUCCESS &&
               atOutput == m_made;
    }

    AviProbe::Verdict newFile() override
    {
        const UniqueHandle file(
            ::CreateFileW(m_outputPath.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        LARGE_INTEGER size{};
        if (!file || !::GetFileSizeEx(file.get(), &size))
            return AviProbe::Verdict::Unfinished;
        HANDLE handle = file.get();
        return AviProbe::examine(WinFiles::readAt, &handle, std::uint64_t(size.QuadPart));
    }

    void removeHidden() override { WinFiles::giveUp(m_asidePath.c_str()); }
    void removeNew() override { WinFiles::giveUp(m_outputPath.c_str()); }

    bool putBackOld(bool overNew) override
    {
        WinFiles::Identity atOutput;
        if (!overNew &&
            !WinFiles::isMissing(WinFiles::identify(m_outputPath.c_str(), false, atOutput)))
            return false;
        return WinFiles::putBack(m_asidePath.c_str(), m_outputPath.c_str()) == ERROR_SUCCESS;
    }

    void unhideOld() override
    {
        const std::size_t cut = m_asidePath.find_last_of(L'\\');
        if (cut == std::wstring::npos)
            return;
        std::wstring visible = m_asidePath;
        visible.erase(cut + 1, 1);
        if (WinFiles::moveAside(m_asidePath.c_str(), visible.c_str()) == ERROR_SUCCESS)
            WinFiles::setHidden(visible.c_str(), false);
    }

private:
    HANDLE m_commands;
    bool m_asideExpected = false;
    WinFiles::Identity m_old;
    std::wstring m_outputPath;
    std::wstring m_asidePath;
    // The file the program made at the output path for the encoder.
    bool m_newKnown = false;
    WinFiles::Identity m_made;
    UniqueHandle m_job;
    UniqueHandle m_encoderInput;
};

} // namespace

int main(int argc, char *argv[])
{
    // Nothing of the guard may wait for a click: no dialog for a missing disk or a crash.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const HANDLE commands = ::GetStdHandle(STD_INPUT_HANDLE);
    UniqueHandle answers(::GetStdHandle(STD_OUTPUT_HANDLE));
    const long grace = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
    if (grace < 0 || grace > 60000) {
        writeNumbered(answers.get(), GuardProtocol::Failed, ERROR_INVALID_PARAMETER);
        return 1;
    }
    if (!writeNumbered(answers.get(), GuardProtocol::Ready, ::GetCurrentProcessId()))
        return 1;
    // Said once: the program reads nothing more of it.
    answers.reset();

    WindowsSide side(commands);
    GuardProtocol::guardJob(side, int(grace));
    return 0;
}
