/*
 * Summarises the collected values on demand; at and median sort a copy, so values keeps the order
 * of adding.
 */
#include "support/figures.h"

#include <algorithm>
#include <cmath>

double Figures::at(double quantile) const
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Ranks count from 1: the 0.5 of 5 values is rank 3, index 2. The floor of 1 keeps quantile 0
    // from reaching before the first value.
    const auto rank = size_t(std::max(1.0, std::ceil(quantile * double(sorted.size()))));
    return sorted[std::min(rank, sorted.size()) - 1];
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
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Figures::max() const
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}
