#pragma once

#include <QString>

#include <optional>

// The time texts of the encoder's output and of the status line.
namespace TimeText {

// "HH:MM:SS" to whole seconds. The 3rd and 6th characters must be colons (otherwise 0); each
// field of up to two characters is read like a Pascal integer: leading blanks, an optional sign,
// decimal digits or hexadecimal ones after "$", "x" or "0x". Characters after the 8th are ignored.
// A field that is empty or not such an integer makes the whole text unreadable: no value.
std::optional<int> toSeconds(QStringView strTime);

// Whole seconds to "HH:MM:SS", at least two digits each; the hours are never cut.
QString fromSeconds(int sec);

} // namespace TimeText

// Milliseconds to "HH:MM:SS" for the elapsed clock; hours keep only their last two digits.
QString MSecToTime(quint32 msec);
