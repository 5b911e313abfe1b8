#include "support/files.h"

#include <QFile>
#include <QFileInfo>

namespace TestSupport {

namespace {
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
    if (file.exists())
        return true;
    const bool made = file.open(QIODevice::NewOnly);
    if (made)
        file.remove();
    return made;
}

AviProbe::Verdict newFileAt(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return AviProbe::Verdict::Empty;
    return AviProbe::examine(readFileAt, &file, std::uint64_t(file.size()));
}

} // namespace TestSupport
