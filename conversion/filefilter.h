#pragma once

#include <QString>
#include <QStringList>

// Turns a filter in the "description|patterns|description|patterns" form into Qt's name filters:
// descriptions trimmed, patterns separated by ";" with empty ones dropped, and "*.*" read as "*"
// where a file need not have an extension.
QStringList toQtNameFilters(const QString &filter);
