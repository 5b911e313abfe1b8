#pragma once

#include <QtGlobal>

#include <functional>

// The program's millisecond tick.
namespace TickCount {

// Milliseconds of a monotonic clock, kept in 32 bits: differences are taken in unsigned
// arithmetic, so a wrap of the counter between two readings still gives the true interval.
quint32 now();

// Tests replace the clock to show what happens around a wrap; an empty function restores it.
void setSource(std::function<quint32()> source);

} // namespace TickCount
