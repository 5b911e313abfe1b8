#include "conversion/pathrules.h"

#include "conversion/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PathRules {

namespace {
bool readFileAt(void *source, std::uint64_t offset, void *buffer, std::size_t count)
{
    auto &file = *static_cast<QFile *>(source);
    return file.seek(qint64(offset)) &&
           file.read(static_cast<char *>(buffer), qint64(count)) == qint64(count);
}

qsizetype lastSeparator(const QString &path)
{
    return Platform::lastSeparator(path);
}
} // namespace

QString fileNamePart(const QString &path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString folderPart(const QString &path)
{
    return path.left(lastSeparator(path) + 1);
}

QString withAviExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > 0 && dot > lastSeparator(path))
        return path.left(dot) + QStringLiteral(".avi");
    return path + QStringLiteral(".avi");
}

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool sameFile(const QString &existingFile, const QString &candidatePath)
{
    if (const std::optional<bool> same = Platform::sameExistingFile(existingFile, candidatePath))
        return *same;
    return Platform::sameSpelling(absoluteClean(existingFile), absoluteClean(candidatePath));
}

AviProbe::Verdict newFileAt(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return AviProbe::Verdict::Empty;
    return AviProbe::examine(readFileAt, &file, std::uint64_t(file.size()));
}

} // namespace PathRules
