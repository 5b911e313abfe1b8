/*
 * Stands in for the window's conversions by answering nullopt whatever the input.
 */
#include "support/windowtimes.h"

namespace TestSupport {

std::optional<int> windowTimeToSec(const QString &)
{
    return std::nullopt;
}

std::optional<QString> windowSecToTime(int)
{
    return std::nullopt;
}

} // namespace TestSupport
