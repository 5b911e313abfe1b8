#pragma once

#include <QtGlobal>

namespace TestSupport {

// CLOCK_MONOTONIC in nanoseconds: the clock every process reads alike, so moments noted by the
// program under test, a benchmark and a watching thread compare.
qint64 monotonicNs();

} // namespace TestSupport
