#include "conversion/asidefiles.h"

#include <QFile>
#include <QFileInfo>

namespace AsideFiles {

Found identify(const QString &path, Identity &identity, QString &)
{
    identity = {};
    return QFileInfo::exists(path) ? Found::File : Found::Gone;
}

qsizetype nameLength(const QString &name)
{
    return name.size();
}

qsizetype nameLimit(const QString &)
{
    return 255;
}

Move moveAside(const QString &from, const QString &to, QString &systemMessage)
{
    if (QFileInfo::exists(to)) {
        systemMessage = QStringLiteral("No free name for the old file");
        return Move::NameTaken;
    }
    QFile file(from);
    if (file.rename(to))
        return Move::Moved;
    systemMessage = file.errorString();
    return QFileInfo::exists(from) ? Move::Failed : Move::SourceGone;
}

void putBack(const QString &aside, const QString &path)
{
    QFile::remove(path);
    QFile::rename(aside, path);
}

void giveUp(const QString &aside)
{
    QFile::remove(aside);
}

} // namespace AsideFiles
