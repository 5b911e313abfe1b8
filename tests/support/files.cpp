#include "support/files.h"

#include <QFile>

namespace TestSupport {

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

} // namespace TestSupport
