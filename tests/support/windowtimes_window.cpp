/*
 * Hands both conversions unchanged to TMainForm's static functions, so no window object is needed.
 */
#include "support/windowtimes.h"

#include "ui/mainunit.h"

namespace TestSupport {

std::optional<int> windowTimeToSec(const QString &text)
{
    return TMainForm::TimeToSec(text);
}

std::optional<QString> windowSecToTime(int seconds)
{
    return TMainForm::SecToTime(seconds);
}

} // namespace TestSupport
