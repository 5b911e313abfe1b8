#pragma once

#include <vector>

// The values one measure took over a benchmark's rounds.
struct Figures {
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    // Nearest rank.
    double at(double quantile) const;
    // 0 when nothing was measured.
    double median() const;
    double min() const;
    double max() const;
};
