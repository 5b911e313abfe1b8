#include "conversion/windows/winfiles.h"

#include "conversion/settlerule.h"
#include "conversion/windows/uniquehandle.h"

namespace WinFiles {

namespace {

// Runs step once, or with Retry until it succeeds, fails for another reason than a file held open
// elsewhere, or about a second has passed.
template <typename Step> DWORD retryWhileHeld(WhileHeld held, bool replaces, Step step)
{
    const ULONGLONG deadline = ::GetTickCount64() + SettleRule::HeldWaitMs;
    for (;;) {
        const DWORD error = step() ? ERROR_SUCCESS : ::GetLastError();
        if (held == WhileHeld::Return || !isHeld(error, replaces) || ::GetTickCount64() >= deadline)
            return error;
        ::Sleep(SettleRule::HeldRetryGapMs);
    }
}

} // namespace

bool isHeld(DWORD error, bool replaces)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           (replaces && error == ERROR_ACCESS_DENIED);
}

DWORD identify(const wchar_t *path, bool followLinks, Identity &identity)
{
    // Attributes only: a file a player holds open is identified all the same.
    const UniqueHandle file(::CreateFileW(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
    if (!file)
        return ::GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
        return ::GetLastError();
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return ERROR_SUCCESS;
}

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

DWORD moveAside(const wchar_t *from, const wchar_t *to, WhileHeld held)
{
    const DWORD error = retryWhileHeld(held, false, [&] { return ::MoveFileExW(from, to, 0); });
    if (error == ERROR_FILE_EXISTS)
        return ERROR_ALREADY_EXISTS;
    if (error != ERROR_SUCCESS)
        return error;
    // The dot in front of the name hides it elsewhere; here the attribute does. Should it not
    // take, the file is aside all the same.
    const DWORD attributes = ::GetFileAttributesW(to);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(to, attributes | FILE_ATTRIBUTE_HIDDEN);
    return ERROR_SUCCESS;
}

DWORD putBack(const wchar_t *aside, const wchar_t *path, WhileHeld held)
{
    // Visible again first: should the rename fail, the user can still find the old file.
    const DWORD attributes = ::GetFileAttributesW(aside);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(aside, attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
    return retryWhileHeld(held, true, [&] {
        return ::MoveFileExW(aside, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
}

DWORD giveUp(const wchar_t *aside, WhileHeld held)
{
    // A read-only old file is deleted too, as it would be on Linux in a folder the user may write.
    ::SetFileAttributesW(aside, FILE_ATTRIBUTE_NORMAL);
    return retryWhileHeld(held, false, [&] { return ::DeleteFileW(aside); });
}

bool written(const wchar_t *path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(path, GetFileExInfoStandard, &data) &&
           !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}

void setHidden(const wchar_t *path, bool hidden)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    ::SetFileAttributesW(path, hidden ? attributes | FILE_ATTRIBUTE_HIDDEN
                                      : attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
}

bool readAt(void *source, std::uint64_t offset, void *buffer, std::size_t count)
{
    const HANDLE file = *static_cast<const HANDLE *>(source);
    char *at = static_cast<char *>(buffer);
    while (count > 0) {
        OVERLAPPED position{};
        position.Offset = DWORD(offset & 0xFFFFFFFFu);
        position.OffsetHigh = DWORD(offset >> 32);
        const DWORD wanted = count > 0x10000000 ? 0x10000000 : DWORD(count);
        DWORD got = 0;
        if (!::ReadFile(file, at, wanted, &got, &position) || got == 0)
            return false;
        at += got;
        offset += got;
        count -= got;
    }
    return true;
}

} // namespace WinFiles
