#include "support/platformtraits.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace TestSupport {

namespace {
#ifdef Q_OS_WIN
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif
} // namespace

bool usersMakeSymbolicLinks()
{
    return !OnWindows;
}

bool namesIgnoreCase()
{
    return OnWindows;
}

bool backslashSeparatesFolders()
{
    return OnWindows;
}

bool keepsDeviceNames()
{
    return OnWindows;
}

QString currentDrive()
{
#ifdef Q_OS_WIN
    return QDir::currentPath().left(2);
#else
    return {};
#endif
}

bool makeHardLink(const QString &existing, const QString &newName)
{
#ifdef Q_OS_WIN
    return ::CreateHardLinkW(reinterpret_cast<const wchar_t *>(newName.utf16()),
                             reinterpret_cast<const wchar_t *>(existing.utf16()), nullptr);
#else
    return ::link(QFile::encodeName(existing).constData(),
                  QFile::encodeName(newName).constData()) == 0;
#endif
}

bool terminateStopsConsolePrograms()
{
    return !OnWindows;
}

bool crashesAreSignals()
{
    return !OnWindows;
}

bool starDotStarMatchesEveryName()
{
    return OnWindows;
}

QString killedReason(const QString &encoder)
{
    return encoder +
           (crashesAreSignals() ? QStringLiteral(" crashed (Killed)") : QStringLiteral(" crashed"));
}

} // namespace TestSupport
