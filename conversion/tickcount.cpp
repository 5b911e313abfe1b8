/*
 * Gives the millisecond tick from a steady clock, or from a replacement function while one is set.
 */
#include "conversion/tickcount.h"

#include <chrono>

namespace {
std::function<quint32()> &tickSource()
{
    static std::function<quint32()> source;
    return source;
}
} // namespace

namespace TickCount {

quint32 now()
{
    if (const auto &source = tickSource())
        return source();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days.
    return static_cast<quint32>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void setSource(std::function<quint32()> source)
{
    tickSource() = std::move(source);
}

} // namespace TickCount
