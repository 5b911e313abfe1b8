#pragma once

#include <QString>

#include <cstdio>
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

// The benchmarks' printing: progress goes to standard error at once, figures to standard output.
void say(const char *format, auto... values)
{
    std::fprintf(stderr, format, values...);
    std::fflush(stderr);
}

// A figure with a fixed number of decimals.
QString number(double value, int decimals);

// The system's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
QString loadAverage();
