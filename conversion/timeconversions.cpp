/*
 * Converts between clock texts and whole seconds or milliseconds. Parsing checks the two colons,
 * then reads three fields of up to two characters and adds them up; one unreadable field leaves no
 * value. Formatting divides down to hours, minutes and seconds.
 */
#include "conversion/timeconversions.h"

namespace {

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Text to integer with the rules of Pascal's StrToInt, for the short fields of a time text.
std::optional<int> pascalStrToInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix alone is no number: the two-character field "0x" ends here.
    if (i == text.size())
        return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Fields hold at most two characters, so this cannot overflow; "$F" gives 15.
        value = value * base + digit;
    }
    return negative ? -value : value;
}

QString twoDigits(int value)
{
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

} // namespace

namespace TimeText {

std::optional<int> toSeconds(QStringView strTime)
{
    // A text that is too short or lacks a colon counts as zero, while "00:01:" passes here and
    // then fails on its empty seconds.
    if (strTime.size() < 6 || strTime[2] != u':' || strTime[5] != u':')
        return 0;
    const auto hours = pascalStrToInt(strTime.mid(0, 2));
    const auto minutes = pascalStrToInt(strTime.mid(3, 2));
    const auto seconds = pascalStrToInt(strTime.mid(6, 2));
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    // Fields are not held to 59: "00:01:75" gives 135.
    return *hours * 3600 + *minutes * 60 + *seconds;
}

QString fromSeconds(int sec)
{
    // For example, 3725 gives 62 minutes, then 5 seconds, 1 hour and 2 minutes: "01:02:05".
    const int totalMinutes = sec / 60;
    const int seconds = sec - totalMinutes * 60;
    const int hours = totalMinutes / 60;
    const int minutes = totalMinutes - hours * 60;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') +
           twoDigits(seconds);
}

} // namespace TimeText

QString MSecToTime(quint32 msec)
{
    const quint32 totalSeconds = msec / 1000;
    const auto lastTwo = [](quint32 value) {
        // The padding guarantees two characters and the cut keeps the last two: 7 gives "07", and
        // 100 hours give "00".
        return (QStringLiteral("00") + QString::number(value)).right(2);
    };
    return lastTwo(totalSeconds / 3600) + QLatin1Char(':') + lastTwo(totalSeconds % 3600 / 60) +
           QLatin1Char(':') + lastTwo(totalSeconds % 60);
}
