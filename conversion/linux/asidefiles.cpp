/*
 * Sets an old output aside under another name and later brings it back or deletes it. moveAside
 * never overwrites a file at the new name, while putBack does replace what is at the output path.
 * identify gives the device and inode by which a file is known again after a rename.
 */
#include "conversion/asidefiles.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AsideFiles {

namespace {
// rename(2) that never replaces what is at to: 0, or the system's error number.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors lead to the fallback; others, such as EEXIST, are the answer itself.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename without replacing: a new link cannot replace either.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        // Saved first, because the unlink that takes the new name away again may change errno.
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

bool isGone(const QByteArray &path)
{
    struct stat info {
    };
    // lstat looks at the name itself, so a link whose target is missing still counts as present.
    return ::lstat(path.constData(), &info) != 0 && errno == ENOENT;
}
} // namespace

Found identify(const QString &path, Identity &identity, QString &systemMessage)
{
    struct stat info {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return Found::Gone;
        systemMessage = qt_error_string(errno);
        return Found::Failed;
    }
    identity = {quint64(info.st_dev), quint64(info.st_ino)};
    return Found::File;
}

qsizetype nameLength(const QString &name)
{
    // Counts encoded bytes, as the limit does: in UTF-8 "é" takes two.
    return QFile::encodeName(name).size();
}

qsizetype nameLimit(const QString &folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on an error or when there is no fixed limit.
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

Move moveAside(const QString &from, const QString &to, QString &systemMessage)
{
    const QByteArray source = QFile::encodeName(from);
    const int error = renameNoReplace(source, QFile::encodeName(to));
    if (error == 0)
        return Move::Moved;
    systemMessage = qt_error_string(error);
    if (error == EEXIST)
        return Move::NameTaken;
    // A missing target folder gives ENOENT too, so the source is looked up before it is called
    // gone.
    if (error == ENOENT && isGone(source))
        return Move::SourceGone;
    return Move::Failed;
}

void putBack(const QString &aside, const QString &path)
{
    std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData());
}

void giveUp(const QString &aside)
{
    QFile::remove(aside);
}

} // namespace AsideFiles
