#include "conversion/platform.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <cstring>
#include <sys/stat.h>

namespace Platform {

QString encoderFileName()
{
    return QStringLiteral("ffmpeg");
}

QString encoderOnSearchPath()
{
    // Only absolute entries: "." or an empty entry would run whatever somebody put in the folder
    // the program was started from.
    QStringList folders;
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &folder : path.split(u':', Qt::SkipEmptyParts))
        if (folder.startsWith(u'/'))
            folders << folder;
    if (folders.isEmpty())
        return {};
    return QStandardPaths::findExecutable(encoderFileName(), folders);
}

QString crashDetail(int signal)
{
    // Always English, unlike strsignal(), which follows the locale Qt has set.
    const char *description = ::sigdescr_np(signal);
    return QStringLiteral(" (") +
           (description ? QString::fromLatin1(description)
                        : QStringLiteral("signal %1").arg(signal)) +
           u')';
}

qsizetype lastSeparator(const QString &path)
{
    // A ":" is an ordinary character in a Linux file name.
    return path.lastIndexOf(u'/');
}

std::optional<bool> sameExistingFile(const QString &a, const QString &b)
{
    struct stat first {
    }, second{};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return std::nullopt;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool sameSpelling(const QString &a, const QString &b)
{
    return a == b;
}

bool isReservedName(const QString &)
{
    return false;
}

QString shownPath(const QString &path)
{
    return path;
}

QString nativeFilterPattern(const QString &pattern)
{
    // Files without an extension are listed too.
    return pattern == u"*.*" ? QStringLiteral("*") : pattern;
}

} // namespace Platform
