#pragma once

#include <vector>

// The values one measure took: over a benchmark's rounds, or the samples of one job. Each summary
// is 0 when nothing was measured.
struct Figures {
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    // Nearest rank: the smallest value that at least that share of the values does not exceed, so
    // always one of the values (the 0.99 of 60 values is the 60th smallest, of 200 the 198th).
    double at(double quantile) const;
    // The middle value, or halfway between the two middle ones when their number is even.
    double median() const;
    double min() const;
    double max() const;
};
