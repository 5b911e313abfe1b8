/*
 * Reads this process's own figures from /proc; residentKb gives 0 when the file or its line is
 * missing.
 */
#include "support/memory.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For "VmRSS:    1234 kB", dropping the six characters of the label and the padding leaves
    // 1234 as the first word.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

int openDescriptors()
{
    // Counts the descriptor that reads the listing too.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

} // namespace TestSupport
