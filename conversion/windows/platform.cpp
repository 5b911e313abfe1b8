#include "conversion/platform.h"

#include "conversion/windows/longpath.h"
#include "conversion/windows/winfiles.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace Platform {

QString encoderFileName()
{
    return QStringLiteral("ffmpeg.exe");
}

QString encoderOnSearchPath()
{
    // Only the encoder shipped beside the program is ever run.
    return {};
}

QString crashDetail(int)
{
    return {};
}

qsizetype lastSeparator(const QString &path)
{
    return std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
}

std::optional<bool> sameExistingFile(const QString &a, const QString &b)
{
    // By the file's identity: hard links, short 8.3 names and different spellings of one file
    // all count, which no comparison of names tells. Each path is the one Win32 makes of it, so
    // that "same.\Clip.avi" finds the file that Qt and the encoder find there.
    WinFiles::Identity first, second;
    if (WinFiles::identify(longPath(a).c_str(), true, first) != ERROR_SUCCESS ||
        WinFiles::identify(longPath(b).c_str(), true, second) != ERROR_SUCCESS)
        return std::nullopt;
    return first == second;
}

bool sameSpelling(const QString &a, const QString &b)
{
    // As Win32 makes them whole: "same.\Clip.avi" is "same\Clip.avi" there.
    return QString::fromStdWString(longPath(a))
               .compare(QString::fromStdWString(longPath(b)), Qt::CaseInsensitive) == 0;
}

bool isReservedName(const QString &fileName)
{
    // Windows takes off a name's last dots and blanks, so the file would be written under another
    // name than the one given.
    if (fileName.endsWith(u'.') || fileName.endsWith(u' '))
        return true;
    // A device's name is the device's with any extension, and with blanks before it.
    QStringView stem = QStringView(fileName).left(fileName.indexOf(u'.'));
    while (stem.endsWith(u' '))
        stem.chop(1);
    static const QStringList devices = [] {
        QStringList names{QStringLiteral("CON"),    QStringLiteral("PRN"),
                          QStringLiteral("AUX"),    QStringLiteral("NUL"),
                          QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        // Windows takes the superscript digits one to three (U+00B9, U+00B2, U+00B3) for the
        // ports' numbers too.
        for (const QChar digit : QStringView(u"123456789\u00B9\u00B2\u00B3")) {
            names << QStringLiteral("COM") + digit;
            names << QStringLiteral("LPT") + digit;
        }
        return names;
    }();
    return devices.contains(stem, Qt::CaseInsensitive);
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString nativeFilterPattern(const QString &pattern)
{
    return pattern;
}

} // namespace Platform
