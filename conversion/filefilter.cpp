#include "conversion/filefilter.h"

QStringList toQtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(u';')) {
            QString trimmed = pattern.trimmed();
            if (trimmed.isEmpty())
                continue;
#ifndef Q_OS_WIN
            if (trimmed == u"*.*")
                trimmed = QStringLiteral("*");
#endif
            patterns << trimmed;
        }
        result << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}
