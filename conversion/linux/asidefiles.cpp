// The output's files on Linux: every step by name within a descriptor of the folder, so that a
// folder moved during the job, or a path longer than the kernel takes whole, changes nothing, and
// never through a link.

#include "conversion/asidefiles.h"

#include "conversion/linux/asideplatform.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AsideFiles {

namespace {
QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

bool isUnsupported(int error)
{
    // What a file system, or a kernel, answers for a flag of renameat2() it does not know.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool entryAt(int folder, const QByteArray &name, struct stat &info)
{
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isGone(int folder, const QByteArray &name)
{
    struct stat info {
    };
    return !entryAt(folder, name, info) && errno == ENOENT;
}

Identity identityOf(const struct stat &info)
{
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

// Reserves to with an empty file of ours, then renames from over that reservation: on file systems
// that can neither rename without replacing nor link (FAT and exFAT through FUSE, gvfs), the only
// way that never replaces somebody else's file.
int renameOverReservation(int folder, const QByteArray &from, const QByteArray &to)
{
    const int reserved = ::openat(folder, to.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (reserved < 0)
        return errno;
    struct stat reservation {
    };
    const bool known = ::fstat(reserved, &reservation) == 0;
    ::close(reserved);
    struct stat source {
    };
    if (!known || !entryAt(folder, from, source)) {
        const int error = known ? errno : EIO;
        ::unlinkat(folder, to.constData(), 0);
        return error;
    }
    if (::renameat(folder, from.constData(), folder, to.constData()) != 0) {
        const int error = errno;
        struct stat there {
        };
        if (entryAt(folder, to, there) && identityOf(there) == identityOf(reservation))
            ::unlinkat(folder, to.constData(), 0);
        return error;
    }
    return 0;
}

// rename(2) that never replaces what is at to: 0, or the system's error number.
int renameNoReplace(int folder, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!isUnsupported(errno))
        return errno;
    // A new link cannot replace either.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) == 0) {
        if (::unlinkat(folder, from.constData(), 0) == 0)
            return 0;
        const int error = errno;
        ::unlinkat(folder, to.constData(), 0);
        return error;
    }
    if (errno == EEXIST || errno == ENOENT)
        return errno;
    return renameOverReservation(folder, from, to);
}
} // namespace

Folder::Folder() : m_platform(std::make_unique<Platform>()) {}

Folder::~Folder()
{
    close();
}

bool Folder::open(const QString &path, QString &systemMessage)
{
    close();
    QString folder = path;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const int fd = ::open(encoded(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        systemMessage = qt_error_string(errno);
        return false;
    }
    m_platform->fd = fd;
    m_platform->openedAs = folder;
    return true;
}

void Folder::close()
{
    if (m_platform->fd >= 0)
        ::close(m_platform->fd);
    m_platform->fd = -1;
}

bool Folder::isOpen() const
{
    return m_platform->fd >= 0;
}

QString Folder::currentPath() const
{
    if (m_platform->fd < 0)
        return m_platform->openedAs;
    // The kernel knows where the folder is now; it marks one that was deleted.
    char target[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_platform->fd);
    const ssize_t length = ::readlink(link.constData(), target, PATH_MAX);
    if (length <= 0 || target[0] != '/')
        return m_platform->openedAs;
    QString now = QFile::decodeName(QByteArray(target, length));
    if (!now.endsWith(u'/'))
        now += u'/';
    // The same folder under its old name: keep the spelling the user knows. A folder that was
    // deleted is nowhere now.
    struct stat opened {
    }, named{};
    if (::fstat(m_platform->fd, &opened) != 0 || opened.st_nlink == 0 ||
        (::stat(encoded(m_platform->openedAs).constData(), &named) == 0 &&
         identityOf(opened) == identityOf(named)))
        return m_platform->openedAs;
    return now;
}

qsizetype Folder::nameLimit() const
{
    const long limit = ::fpathconf(m_platform->fd, _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

qsizetype nameLength(const QString &name)
{
    return encoded(name).size();
}

Found identify(const Folder &folder, const QString &name, Identity &identity,
               QString &systemMessage)
{
    struct stat info {
    };
    if (!entryAt(folder.platform().fd, encoded(name), info)) {
        if (errno == ENOENT)
            return Found::Gone;
        systemMessage = qt_error_string(errno);
        return Found::Failed;
    }
    identity = identityOf(info);
    return Found::Entry;
}

NewFile::NewFile() : m_platform(std::make_unique<Platform>()) {}

NewFile::~NewFile()
{
    close();
}

NewFile::Made NewFile::create(const Folder &folder, const QString &name, QString &systemMessage)
{
    close();
    // Without a name until place(): there is no moment at which the program's own file stands in
    // the folder unknown to the guard, to be left there should the program die. Where the file
    // system cannot (FAT, NFS, FUSE), or refuses for any other reason, the file is made at its
    // name, and that attempt says why it cannot be.
    const int unnamed = ::openat(folder.platform().fd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        struct stat info {
        };
        if (::fstat(unnamed, &info) == 0) {
            m_platform->fd = unnamed;
            m_platform->unnamedIn = folder.platform().fd;
            m_platform->name = encoded(name);
            m_identity = identityOf(info);
            return Made::Made;
        }
        ::close(unnamed);
    }
    // O_EXCL with O_CREAT fails on any entry, a link to nowhere included; O_NOFOLLOW says so twice.
    const int fd = ::openat(folder.platform().fd, encoded(name).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        systemMessage = qt_error_string(error);
        return error == EEXIST ? Made::NameTaken : Made::Failed;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0) {
        systemMessage = qt_error_string(errno);
        ::close(fd);
        ::unlinkat(folder.platform().fd, encoded(name).constData(), 0);
        return Made::Failed;
    }
    m_platform->fd = fd;
    m_identity = identityOf(info);
    return Made::Made;
}

NewFile::Made NewFile::place(QString &systemMessage)
{
    if (m_platform->fd < 0 || m_platform->unnamedIn < 0)
        return Made::Made;
    // A new link never replaces an entry, nor follows one that is a link; only the descriptor's
    // own link in /proc is followed, to the file itself.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(m_platform->fd);
    if (::linkat(AT_FDCWD, own.constData(), m_platform->unnamedIn, m_platform->name.constData(),
                 AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        systemMessage = qt_error_string(error);
        return error == EEXIST ? Made::NameTaken : Made::Failed;
    }
    m_platform->unnamedIn = -1;
    m_platform->name.clear();
    return Made::Made;
}

bool NewFile::isOpen() const
{
    return m_platform->fd >= 0;
}

QString NewFile::encoderPath(const QString &) const
{
    // The encoder opens the file the program made through its own inherited descriptor: whatever
    // somebody puts at the name meanwhile, a link included, it writes nowhere else.
    return QStringLiteral("/proc/self/fd/") + QString::number(m_platform->fd);
}

int NewFile::inheritedDescriptor() const
{
    return m_platform->fd;
}

AviProbe::Verdict NewFile::examine() const
{
    struct stat info {
    };
    if (m_platform->fd < 0 || ::fstat(m_platform->fd, &info) != 0 || !S_ISREG(info.st_mode))
        return AviProbe::Verdict::Empty;
    return AviProbe::examine(readAtDescriptor, &m_platform->fd, quint64(info.st_size));
}

void NewFile::close()
{
    if (m_platform->fd >= 0)
        ::close(m_platform->fd);
    m_platform->fd = -1;
    m_platform->unnamedIn = -1;
    m_platform->name.clear();
}

Move exchange(const Folder &folder, const QString &first, const QString &second,
              QString &systemMessage)
{
    const int fd = folder.platform().fd;
    if (::renameat2(fd, encoded(first).constData(), fd, encoded(second).constData(),
                    RENAME_EXCHANGE) == 0)
        return Move::Moved;
    const int error = errno;
    systemMessage = qt_error_string(error);
    if (isUnsupported(error))
        return Move::Unsupported;
    if (error == ENOENT)
        return isGone(fd, encoded(first)) ? Move::Failed : Move::SourceGone;
    return Move::Failed;
}

Move moveAside(const Folder &folder, const QString &from, const QString &to, QString &systemMessage)
{
    const int fd = folder.platform().fd;
    const QByteArray source = encoded(from);
    const int error = renameNoReplace(fd, source, encoded(to));
    if (error == 0)
        return Move::Moved;
    systemMessage = qt_error_string(error);
    if (error == EEXIST)
        return Move::NameTaken;
    if (error == ENOENT && isGone(fd, source))
        return Move::SourceGone;
    return Move::Failed;
}

Move moveOver(const Folder &folder, const QString &from, const QString &to, const Identity &ours,
              QString &systemMessage)
{
    const int fd = folder.platform().fd;
    const QByteArray source = encoded(from), target = encoded(to);
    struct stat there {
    };
    if (!entryAt(fd, target, there)) {
        if (const int error = errno; error != ENOENT) {
            systemMessage = qt_error_string(error);
            return Move::Failed;
        }
        const int error = renameNoReplace(fd, source, target);
        if (error == 0)
            return Move::Moved;
        systemMessage = qt_error_string(error);
        return error == EEXIST ? Move::NameTaken : Move::Failed;
    }
    if (!(identityOf(there) == ours)) {
        systemMessage = qt_error_string(EEXIST);
        return Move::NameTaken;
    }
    // Ours: replaced in one step, so the name is never free for somebody else.
    if (::renameat(fd, source.constData(), fd, target.constData()) != 0) {
        systemMessage = qt_error_string(errno);
        return Move::Failed;
    }
    return Move::Moved;
}

void setHidden(const Folder &, const QString &, bool)
{
    // A name that begins with a dot is hidden; nothing else hides a file here.
}

Removal remove(const Folder &folder, const QString &name, const Identity &identity,
               QString &systemMessage)
{
    const int fd = folder.platform().fd;
    const QByteArray entry = encoded(name);
    struct stat there {
    };
    if (!entryAt(fd, entry, there)) {
        const int error = errno;
        systemMessage = qt_error_string(error);
        return error == ENOENT ? Removal::Removed : Removal::Failed;
    }
    if (!(identityOf(there) == identity)) {
        systemMessage = qt_error_string(EEXIST);
        return Removal::Failed;
    }
    if (::unlinkat(fd, entry.constData(), 0) != 0) {
        systemMessage = qt_error_string(errno);
        return Removal::Failed;
    }
    return Removal::Removed;
}

} // namespace AsideFiles
