#pragma once

#include "support/figures.h"

#include <QString>

#include <cstdio>

// The benchmarks' printing: progress goes to standard error at once, figures to standard output.
void say(const char *format, auto... values)
{
    // A plain text is written as it is: clang warns of a format without arguments.
    if constexpr (sizeof...(values) == 0)
        std::fputs(format, stderr);
    else
        std::fprintf(stderr, format, values...);
    std::fflush(stderr);
}

// A figure with a fixed number of decimals.
QString number(double value, int decimals);

// The system's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
QString loadAverage();
