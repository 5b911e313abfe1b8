#include "figures.h"

#include <QFile>

#include <algorithm>

double Figures::at(double quantile) const
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[size_t(quantile * double(sorted.size() - 1) + 0.5)];
}

double Figures::median() const
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double Figures::min() const
{
    return *std::min_element(values.begin(), values.end());
}

double Figures::max() const
{
    return *std::max_element(values.begin(), values.end());
}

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
