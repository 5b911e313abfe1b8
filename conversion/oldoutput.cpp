#include "conversion/oldoutput.h"

#include "conversion/encoderguard.h"
#include "conversion/pathrules.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cstdio>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Hidden names tried before the folder counts as full of them.
constexpr int MaxAsideNames = 100;

// ".<name>.replaced-<pid>", with "-2", "-3", … after it for later tries. The part taken from the
// old name is cut to fit nameMax bytes, never inside a UTF-8 character, and keeps its beginning,
// so the user still recognises the file.
QByteArray hiddenName(const QByteArray &name, qint64 pid, int attempt, qsizetype nameMax)
{
    QByteArray suffix = ".replaced-" + QByteArray::number(pid);
    if (attempt > 1)
        suffix += '-' + QByteArray::number(attempt);
    qsizetype keep = qMin(name.size(), qMax<qsizetype>(1, nameMax - 1 - suffix.size()));
    // A continuation byte (10xxxxxx) at the cut means a character would be split: drop it whole.
    while (keep > 1 && keep < name.size() && (uchar(name[keep]) & 0xC0) == 0x80)
        --keep;
    return '.' + name.left(keep) + suffix;
}

#ifdef Q_OS_LINUX
qsizetype nameLimit(const QByteArray &folder)
{
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

// rename(2) that never replaces what is at to: 0, or the system's error number.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename without replacing: a new link cannot replace either.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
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
    return ::lstat(path.constData(), &info) != 0 && errno == ENOENT;
}

#endif

// Puts the old file back under its own name, over whatever the encoder left there.
void putBack(const QString &aside, const QString &path)
{
#ifdef Q_OS_UNIX
    std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData());
#else
    QFile::remove(path);
    QFile::rename(aside, path);
#endif
}
} // namespace

OldOutput::~OldOutput()
{
    settle(true);
}

bool OldOutput::setAside(const QString &path, EncoderGuard &guard, QString &systemMessage)
{
    const QFileInfo info(path);
    // A hidden name in the same folder: a rename there moves no data and cannot run out of room.
    const QByteArray folder = QFile::encodeName(info.absolutePath()) + '/';
    const QByteArray name = QFile::encodeName(info.fileName());
    const qint64 pid = QCoreApplication::applicationPid();
#ifdef Q_OS_LINUX
    const QByteArray from = QFile::encodeName(path);
    struct stat old {
    };
    if (::lstat(from.constData(), &old) != 0) {
        if (errno == ENOENT)
            return true;
        systemMessage = qt_error_string(errno);
        return false;
    }
    const qsizetype nameMax = nameLimit(folder);
    int error = EEXIST;
    for (int attempt = 1; attempt <= MaxAsideNames && error == EEXIST; ++attempt) {
        const QByteArray aside = folder + hiddenName(name, pid, attempt, nameMax);
        if (!guard.expectAside(from, aside, quint64(old.st_dev), quint64(old.st_ino))) {
            error = EPIPE;
            break;
        }
        error = renameNoReplace(from, aside);
        if (error == 0) {
            m_path = path;
            m_asidePath = QFile::decodeName(aside);
            return true;
        }
    }
    guard.forgetAside();
    if (error == ENOENT && isGone(from))
        return true;
    systemMessage = qt_error_string(error);
    return false;
#else
    Q_UNUSED(guard);
    for (int attempt = 1; attempt <= MaxAsideNames; ++attempt) {
        const QString aside =
            QFile::decodeName(folder + hiddenName(name, pid, attempt, qsizetype(255)));
        if (QFileInfo::exists(aside))
            continue;
        QFile file(path);
        if (file.rename(aside)) {
            m_path = path;
            m_asidePath = aside;
            return true;
        }
        if (!info.exists())
            return true;
        systemMessage = file.errorString();
        return false;
    }
    systemMessage = QStringLiteral("No free name for the old file");
    return false;
#endif
}

void OldOutput::settle(bool keepNew)
{
    if (m_asidePath.isEmpty())
        return;
    if (keepNew && PathRules::outputWritten(m_path))
        QFile::remove(m_asidePath);
    else
        putBack(m_asidePath, m_path); // a failure leaves the old one aside
    m_asidePath.clear();
    m_path.clear();
}
