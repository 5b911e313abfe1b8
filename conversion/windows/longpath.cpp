/*
 * Chooses the prefix by how the path begins; relative paths and drive-relative ones such as
 * "C:a.avi" get none.
 */
#include "conversion/windows/longpath.h"

#include <QDir>

std::wstring longPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(u"\\\\?\\") || native.startsWith(u"\\\\.\\")) {
        // Already whole, or a device.
    } else if (native.startsWith(u"\\\\")) {
        // "\\server\a.avi" becomes "\\?\UNC\server\a.avi": mid(2) drops the two leading
        // backslashes.
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    } else if (native.size() >= 3 && native[1] == u':' && native[2] == u'\\') {
        native.prepend(QStringLiteral("\\\\?\\"));
    }
    return native.toStdWString();
}
