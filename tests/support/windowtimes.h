#pragma once

#include <QString>

#include <optional>

// The window's own time conversions, where the test is built with the window; none where it is
// built on the logic alone (each build of the test links one of windowtimes_*.cpp).
namespace TestSupport {

std::optional<int> windowTimeToSec(const QString &text);
std::optional<QString> windowSecToTime(int seconds);

} // namespace TestSupport
