#include "conversion/pathrules.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace PathRules {

namespace {
qsizetype lastSeparator(const QString &path)
{
#ifdef Q_OS_WIN
    return std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
#else
    return path.lastIndexOf(u'/');
#endif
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
    const QFileInfo candidate(candidatePath);
    if (candidate.exists()) {
#ifdef Q_OS_UNIX
        struct stat a {
        }, b{};
        if (::stat(QFile::encodeName(existingFile).constData(), &a) == 0 &&
            ::stat(QFile::encodeName(candidatePath).constData(), &b) == 0)
            return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#else
        return QFileInfo(existingFile)
                   .canonicalFilePath()
                   .compare(candidate.canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
    }
#ifdef Q_OS_WIN
    return absoluteClean(existingFile).compare(absoluteClean(candidatePath), Qt::CaseInsensitive) ==
           0;
#else
    return absoluteClean(existingFile) == absoluteClean(candidatePath);
#endif
}

bool outputWritten(const QString &path)
{
    const QFileInfo written(path);
    return written.isFile() && written.size() > 0;
}

} // namespace PathRules
