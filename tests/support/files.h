#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// Writes data to path, replacing what was there; false when it could not.
bool writeFile(const QString &path, const QByteArray &data);
// What the file at path holds; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace TestSupport
