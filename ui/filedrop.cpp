/*
 * Narrows a drop step by step, reaching the disk only at the end.
 */
#include "ui/filedrop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

QString droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return {};
    const QFileInfo file(urls.constFirst().toLocalFile());
    // A path that does not exist fails here too.
    return file.isFile() ? file.absoluteFilePath() : QString();
}
