/*
 * Formats figures in plain decimal notation and keeps /proc/loadavg's first three fields, or
 * nothing when it cannot be opened.
 */
#include "figures.h"

#include <QFile>

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}
