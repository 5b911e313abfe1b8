/*
 * Rewrites a "|"-separated filter as one Qt name filter per description and pattern pair.
 */
#include "conversion/filefilter.h"

#include "conversion/platform.h"

QStringList toQtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    // A last description without patterns is dropped: "A|*.a|B" has three parts and gives only "A
    // (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(u';')) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                patterns << Platform::nativeFilterPattern(trimmed);
        }
        result << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}
