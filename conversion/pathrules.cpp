/*
 * Splits paths at the platform's last separator, sets the .avi extension and compares files,
 * asking Platform wherever systems differ.
 */
#include "conversion/pathrules.h"

#include "conversion/platform.h"

#include <QDir>
#include <QFileInfo>

namespace PathRules {

namespace {
qsizetype lastSeparator(const QString &path)
{
    return Platform::lastSeparator(path);
}
} // namespace

QString fileNamePart(const QString &path)
{
    // Without a separator, -1 + 1 gives 0, so the whole path comes back.
    return path.mid(lastSeparator(path) + 1);
}

QString folderPart(const QString &path)
{
    return path.left(lastSeparator(path) + 1);
}

QString withAviExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // The second test spares dots in folders: "a.b/clip" becomes "a.b/clip.avi".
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
    // Tests for an answer, not its value: a definite false returns too.
    if (const std::optional<bool> same = Platform::sameExistingFile(existingFile, candidatePath))
        return *same;
    return Platform::sameSpelling(absoluteClean(existingFile), absoluteClean(candidatePath));
}

} // namespace PathRules
