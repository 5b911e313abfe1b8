/*
 * Turns the monotonic clock into one number: 2 s and 5 ns give 2000000005.
 */
#include "support/clock.h"

#include <time.h>

namespace TestSupport {

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace TestSupport
