/*
 * Opens the file so that others may only read it, and lets a second thread close it after the
 * given time while the test goes on.
 */
#include "support/heldfile.h"

#include <windows.h>

#include <thread>

namespace TestSupport {

struct HeldFile::Hold {
    HANDLE file;
    std::thread letGo;
};

HeldFile::HeldFile(const QString &path, int holdMs)
    : m_hold(std::make_unique<Hold>(::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                                  GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, 0, nullptr)))
{
    m_hold->letGo = std::thread([file = m_hold->file, holdMs] {
        ::Sleep(DWORD(holdMs));
        ::CloseHandle(file);
    });
}

HeldFile::~HeldFile()
{
    // Waits out what is left of holdMs: destroying a thread that is still joinable would end the
    // program.
    m_hold->letGo.join();
}

bool HeldFile::isHeld() const
{
    return m_hold->file != INVALID_HANDLE_VALUE;
}

QString HeldFile::systemReason()
{
    return qt_error_string(ERROR_SHARING_VIOLATION);
}

} // namespace TestSupport
