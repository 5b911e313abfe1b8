/*
 * Gives tests whole-file reads and writes, a trial of file names, file identities, and waiting
 * forms of the two OutputFiles steps. Failures come back as false, an empty value or a default
 * one. newFileAt() opens a file and hands it to AviProbe with a reader callback, so the probe
 * fetches the pieces it asks for.
 */
#include "support/files.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace TestSupport {

namespace {
// source must point to an open QFile. A short read counts as a failure: asking for 8 bytes when 5
// are left gives false.
bool readFileAt(void *source, std::uint64_t offset, void *buffer, std::size_t count)
{
    auto &file = *static_cast<QFile *>(source);
    return file.seek(qint64(offset)) &&
           file.read(static_cast<char *>(buffer), qint64(count)) == qint64(count);
}
} // namespace

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool takesFileName(const QString &folder, const QString &name)
{
    QFile file(folder + u'/' + name);
    // Checked first because NewOnly fails on an existing file, although its name is plainly taken.
    // The remove() below thus deletes only a file made here.
    if (file.exists())
        return true;
    const bool made = file.open(QIODevice::NewOnly);
    if (made)
        file.remove();
    return made;
}

AsideFiles::Identity fileIdentity(const QString &path)
{
#ifdef Q_OS_WIN
    // An access of 0 asks for attributes alone, and the backup flag lets a folder be opened too.
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!known)
        return {};
    // A high half of 1 and a low half of 2 give 0x100000002; the high half must be widened before
    // it is shifted by 32.
    return {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat found {
    };
    if (::stat(QFile::encodeName(path).constData(), &found) != 0)
        return {};
    return {quint64(found.st_dev), quint64(found.st_ino)};
#endif
}

AviProbe::Verdict newFileAt(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return AviProbe::Verdict::Empty;
    return AviProbe::examine(readFileAt, &file, std::uint64_t(file.size()));
}

bool prepareWaiting(OutputFiles &files, const QString &path, bool replacing, EncoderGuard &guard,
                    QString &systemMessage)
{
    for (;;) {
        switch (files.prepare(path, replacing, guard, systemMessage)) {
        case OutputFiles::Prepared::Ready:
            return true;
        case OutputFiles::Prepared::Failed:
            return false;
        // Held alone leads to another try, and the tries have no limit, so this blocks the thread
        // for as long as the hold lasts.
        case OutputFiles::Prepared::Held:
            QThread::msleep(OutputFiles::HeldRetryGapMs);
            break;
        }
    }
}

OutputFiles::Settled settleWaiting(OutputFiles &files, bool keepNew)
{
    for (;;) {
        const OutputFiles::Settled settled = files.settle(keepNew);
        if (!settled.held)
            return settled;
        QThread::msleep(OutputFiles::HeldRetryGapMs);
    }
}

} // namespace TestSupport
