/*
 * Reads and seeds the configuration folder where Qt keeps its shared settings; both functions get
 * the folder from configFolder(), so they look at the same place.
 */
#include "support/storedstate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace TestSupport {

namespace {
QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
} // namespace

QMap<QString, QByteArray> storedState()
{
    QMap<QString, QByteArray> state;
    QDirIterator files(configFolder(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        // An unreadable file is still listed, with "?" as its contents, so that its appearing or
        // vanishing changes the reading.
        state.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return state;
}

bool storeQtDialogSettings(const QString &folder, QString &)
{
    QDir().mkpath(configFolder());
    QFile conf(QDir(configFolder()).filePath(QStringLiteral("QtProject.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    // Qt keeps these entries as URLs, so a space in the folder's name becomes %20.
    const QByteArray url = QUrl::fromLocalFile(folder).toEncoded();
    conf.write("[FileDialog]\nhistory=" + url + "\nlastVisited=" + url + "\nviewMode=List\n");
    return true;
}

} // namespace TestSupport
