/*
 * Answers questions about the system from one constant set at compile time, or from a system call
 * or limit where a plain yes or no is not enough. Some traits build on others: killedReason() asks
 * crashesAreSignals(), and nameLength() asks namesCountUtf16Units(), so they change together.
 */
#include "support/platformtraits.h"

#include "support/processes.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <climits>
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
    // Qt gives the path as C:/work, say, and its first two characters are the drive.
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

bool filesAreHeldOpenExclusively()
{
    return OnWindows;
}

qsizetype longestName()
{
#ifdef Q_OS_WIN
    return 255;
#else
    return NAME_MAX;
#endif
}

qsizetype nameLength(const QString &name)
{
    // A name of three euro signs counts 3 in UTF-16 units and 9 in bytes of UTF-8.
    return namesCountUtf16Units() ? name.size() : QFile::encodeName(name).size();
}

bool namesCountUtf16Units()
{
    return OnWindows;
}

bool keepsNameWhole(const QString &name)
{
#ifdef Q_OS_WIN
    // Under wine 100 euro signs make 300 bytes, so the answer is false although they are only 100
    // units.
    return !runsUnderWine() || name.toUtf8().size() <= 255;
#else
    Q_UNUSED(name);
    return true;
#endif
}

qsizetype longestPath()
{
#ifdef Q_OS_WIN
    return 0;
#else
    return PATH_MAX;
#endif
}

bool processesCanBeCopied()
{
    return !OnWindows;
}

} // namespace TestSupport
