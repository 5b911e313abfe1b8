// The output's files on Windows: every name in UTF-16, whatever the ANSI code page could hold; a
// file a player holds is waited for about a second. The program holds the folder and the new file
// open without sharing their deletion, so that neither can be moved, renamed or replaced by
// somebody else while the job runs.

#include "conversion/asidefiles.h"

#include "conversion/windows/asideplatform.h"
#include "conversion/windows/longpath.h"
#include "conversion/windows/winfiles.h"

#include <QDir>

#include <windows.h>

namespace AsideFiles {

namespace {
std::wstring pathIn(const Folder &folder, const QString &name)
{
    return longPath(folder.platform().openedAs + name);
}

Identity identityOf(const WinFiles::Identity &found)
{
    return {found.volume, found.index};
}
} // namespace

Folder::Folder() : m_platform(std::make_unique<Platform>()) {}

Folder::~Folder()
{
    close();
}

bool Folder::open(const QString &path, QString &systemMessage)
{
    close();
    QString folder = QDir::fromNativeSeparators(path);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // Without FILE_SHARE_DELETE: nobody renames or deletes the folder while the job holds it.
    m_platform->handle.reset(::CreateFileW(longPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!m_platform->handle) {
        systemMessage = qt_error_string(int(::GetLastError()));
        return false;
    }
    m_platform->openedAs = folder;
    return true;
}

void Folder::close()
{
    m_platform->handle.reset();
}

bool Folder::isOpen() const
{
    return bool(m_platform->handle);
}

QString Folder::currentPath() const
{
    return m_platform->openedAs;
}

qsizetype Folder::nameLimit() const
{
    constexpr qsizetype Usual = 255;
    const std::wstring path = longPath(QDir::cleanPath(m_platform->openedAs));
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (!::GetVolumePathNameW(path.c_str(), volume, DWORD(std::size(volume))) ||
        !::GetVolumeInformationW(volume, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) ||
        longest == 0)
        return Usual;
    return qsizetype(longest);
}

qsizetype nameLength(const QString &name)
{
    // NTFS, exFAT and FAT count a name's length in UTF-16 units.
    return name.size();
}

Found identify(const Folder &folder, const QString &name, Identity &identity,
               QString &systemMessage)
{
    WinFiles::Identity found;
    const DWORD error = WinFiles::identify(pathIn(folder, name).c_str(), false, found);
    if (WinFiles::isMissing(error))
        return Found::Gone;
    if (error != ERROR_SUCCESS) {
        systemMessage = qt_error_string(int(error));
        return Found::Failed;
    }
    identity = identityOf(found);
    return Found::Entry;
}

NewFile::NewFile() : m_platform(std::make_unique<Platform>()) {}

NewFile::~NewFile()
{
    close();
}

NewFile::Made NewFile::create(const Folder &folder, const QString &name, QString &systemMessage)
{
    close();
    // CREATE_NEW fails on any entry, a link or junction included. Read access only, shared for
    // writing but not for deletion: the encoder opens the file to write it, a player may read
    // it, and nobody can put something else at its name while the program holds it.
    const std::wstring path = pathIn(folder, name);
    m_platform->handle.reset(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!m_platform->handle) {
        const DWORD error = ::GetLastError();
        systemMessage = qt_error_string(int(error));
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Made::NameTaken
                                                                           : Made::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(m_platform->handle.get(), &info)) {
        systemMessage = qt_error_string(int(::GetLastError()));
        m_platform->handle.reset();
        ::DeleteFileW(path.c_str());
        return Made::Failed;
    }
    m_identity = {info.dwVolumeSerialNumber,
                  (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return Made::Made;
}

NewFile::Made NewFile::place(QString &)
{
    // Made at its name: Windows makes no file without one.
    return Made::Made;
}

bool NewFile::isOpen() const
{
    return bool(m_platform->handle);
}

QString NewFile::encoderPath(const QString &outputPath) const
{
    // By its name: the program's hold keeps anything else from taking it.
    return outputPath;
}

int NewFile::inheritedDescriptor() const
{
    return -1;
}

AviProbe::Verdict NewFile::examine() const
{
    LARGE_INTEGER size{};
    if (!m_platform->handle || !::GetFileSizeEx(m_platform->handle.get(), &size))
        return AviProbe::Verdict::Empty;
    HANDLE file = m_platform->handle.get();
    return AviProbe::examine(WinFiles::readAt, &file, quint64(size.QuadPart));
}

void NewFile::close()
{
    m_platform->handle.reset();
}

Move exchange(const Folder &, const QString &, const QString &, QString &systemMessage)
{
    // Windows swaps no two names in one step.
    systemMessage = qt_error_string(ERROR_NOT_SUPPORTED);
    return Move::Unsupported;
}

Move moveAside(const Folder &folder, const QString &from, const QString &to, QString &systemMessage)
{
    const std::wstring source = pathIn(folder, from);
    const DWORD error = WinFiles::moveAside(source.c_str(), pathIn(folder, to).c_str(),
                                            WinFiles::WhileHeld::Return);
    if (error == ERROR_SUCCESS)
        return Move::Moved;
    systemMessage = qt_error_string(int(error));
    if (error == ERROR_ALREADY_EXISTS)
        return Move::NameTaken;
    if (WinFiles::isHeld(error, false))
        return Move::Held;
    WinFiles::Identity unused;
    if (WinFiles::isMissing(error) &&
        WinFiles::isMissing(WinFiles::identify(source.c_str(), false, unused)))
        return Move::SourceGone;
    return Move::Failed;
}

Move moveOver(const Folder &folder, const QString &from, const QString &to, const Identity &ours,
              QString &systemMessage)
{
    const std::wstring target = pathIn(folder, to);
    WinFiles::Identity there;
    const DWORD found = WinFiles::identify(target.c_str(), false, there);
    DWORD error;
    bool replaces = false;
    if (WinFiles::isMissing(found)) {
        error = WinFiles::moveAside(pathIn(folder, from).c_str(), target.c_str(),
                                    WinFiles::WhileHeld::Return);
        if (error == ERROR_SUCCESS)
            WinFiles::setHidden(target.c_str(), false);
    } else if (found != ERROR_SUCCESS) {
        error = found;
    } else if (!(identityOf(there) == ours)) {
        error = ERROR_ALREADY_EXISTS;
    } else {
        replaces = true;
        error = WinFiles::putBack(pathIn(folder, from).c_str(), target.c_str(),
                                  WinFiles::WhileHeld::Return);
    }
    if (error == ERROR_SUCCESS)
        return Move::Moved;
    systemMessage = qt_error_string(int(error));
    if (error == ERROR_ALREADY_EXISTS)
        return Move::NameTaken;
    return WinFiles::isHeld(error, replaces) ? Move::Held : Move::Failed;
}

void setHidden(const Folder &folder, const QString &name, bool hidden)
{
    WinFiles::setHidden(pathIn(folder, name).c_str(), hidden);
}

Removal remove(const Folder &folder, const QString &name, const Identity &identity,
               QString &systemMessage)
{
    const std::wstring path = pathIn(folder, name);
    WinFiles::Identity there;
    const DWORD found = WinFiles::identify(path.c_str(), false, there);
    if (WinFiles::isMissing(found))
        return Removal::Removed;
    if (found != ERROR_SUCCESS || !(identityOf(there) == identity)) {
        systemMessage = qt_error_string(int(found != ERROR_SUCCESS ? found : ERROR_ALREADY_EXISTS));
        return Removal::Failed;
    }
    const DWORD error = WinFiles::giveUp(path.c_str(), WinFiles::WhileHeld::Return);
    if (error == ERROR_SUCCESS)
        return Removal::Removed;
    systemMessage = qt_error_string(int(error));
    return WinFiles::isHeld(error, false) ? Removal::Held : Removal::Failed;
}

} // namespace AsideFiles
