#include "conversion/platform.h"

#include <QFileInfo>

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
    const QFileInfo first(a), second(b);
    if (!first.exists() || !second.exists())
        return std::nullopt;
    return first.canonicalFilePath().compare(second.canonicalFilePath(), Qt::CaseInsensitive) == 0;
}

bool sameSpelling(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isReservedName(const QString &)
{
    return false;
}

QString nativeFilterPattern(const QString &pattern)
{
    return pattern;
}

} // namespace Platform
