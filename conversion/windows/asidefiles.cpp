// The old output on Windows: every name in UTF-16, whatever the ANSI code page could hold; a file
// a player holds is waited for about a second.

#include "conversion/asidefiles.h"

#include "conversion/windows/longpath.h"
#include "conversion/windows/winfiles.h"

#include <QDir>

#include <windows.h>

namespace AsideFiles {

Found identify(const QString &path, Identity &identity, QString &systemMessage)
{
    WinFiles::Identity found;
    const DWORD error = WinFiles::identify(longPath(path).c_str(), false, found);
    if (WinFiles::isMissing(error))
        return Found::Gone;
    if (error != ERROR_SUCCESS) {
        systemMessage = qt_error_string(int(error));
        return Found::Failed;
    }
    identity = {found.volume, found.index};
    return Found::File;
}

qsizetype nameLength(const QString &name)
{
    // NTFS, exFAT and FAT count a name's length in UTF-16 units.
    return name.size();
}

qsizetype nameLimit(const QString &folder)
{
    constexpr qsizetype Usual = 255;
    const std::wstring path = longPath(QDir::cleanPath(folder));
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (!::GetVolumePathNameW(path.c_str(), volume, DWORD(std::size(volume))) ||
        !::GetVolumeInformationW(volume, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) ||
        longest == 0)
        return Usual;
    return qsizetype(longest);
}

Move moveAside(const QString &from, const QString &to, QString &systemMessage)
{
    const std::wstring source = longPath(from);
    const DWORD error = WinFiles::moveAside(source.c_str(), longPath(to).c_str());
    if (error == ERROR_SUCCESS)
        return Move::Moved;
    systemMessage = qt_error_string(int(error));
    if (error == ERROR_ALREADY_EXISTS)
        return Move::NameTaken;
    WinFiles::Identity unused;
    if (WinFiles::isMissing(error) &&
        WinFiles::isMissing(WinFiles::identify(source.c_str(), false, unused)))
        return Move::SourceGone;
    return Move::Failed;
}

void putBack(const QString &aside, const QString &path)
{
    WinFiles::putBack(longPath(aside).c_str(), longPath(path).c_str());
}

void giveUp(const QString &aside)
{
    WinFiles::giveUp(longPath(aside).c_str());
}

} // namespace AsideFiles
