#include "conversion/progresswatch.h"

#include "conversion/timeconversions.h"

#include <algorithm>

namespace {

// The duration ends at the first character that is neither a blank, a digit nor a colon: the "."
// of its fraction, as a rule.
QStringView leadingTimeCharacters(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && (text[end] == u' ' || (text[end] >= u'0' && text[end] <= u':')))
        ++end;
    return text.first(end);
}

// Blanks and control characters.
QStringView trimmedOfBlanks(QStringView text)
{
    while (!text.isEmpty() && text.front() <= u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() <= u' ')
        text.chop(1);
    return text;
}

} // namespace

ProgressWatch::ProgressWatch(ProgressDisplay &display) : m_display(display) {}

void ProgressWatch::startReading()
{
    LastChunk.clear();
    OutText.clear();
    DurationKnown = false;
    TotalSec = 0;
    TotalText.clear();
    CurSec = 0;
    CurText.clear();
}

void ProgressWatch::read(const QString &piece)
{
    if (!DurationKnown) {
        if (piece != LastChunk) {
            LastChunk = piece;
            OutText.append(piece);
        }
        // Only a complete duration line is read.
        if (OutText.hasDurationLineEnd())
            lookForDuration();
        return;
    }

    if (piece != LastChunk) {
        LastChunk = piece;
        OutText.assign(piece);
    }
    followPosition();
}

void ProgressWatch::lookForDuration()
{
    // Without "Duration:" there is nothing to read a duration from.
    const std::optional<QStringView> field = OutText.durationField();
    if (!field)
        return;
    // A field that is not a number counts as no duration.
    TotalSec = TimeText::toSeconds(trimmedOfBlanks(leadingTimeCharacters(*field))).value_or(0);
    if (TotalSec <= 0)
        return;
    m_display.setProgressMaximum(TotalSec);
    DurationKnown = true;
    TotalText = TimeText::fromSeconds(TotalSec);
}

void ProgressWatch::followPosition()
{
    if (TotalSec <= 0)
        return;
    const std::optional<QStringView> field = OutText.timeField();
    if (!field)
        return;
    // "N/A", a negative time or a field cut short ("time=00:00:") is no position.
    CurSec = TimeText::toSeconds(*field).value_or(0);
    if (CurSec <= 0)
        return;
    // The encoder's clock may run past the duration it announced.
    CurSec = std::min(CurSec, TotalSec);
    CurText = TimeText::fromSeconds(CurSec);
    m_display.setProgressPosition(CurSec, TotalSec);
    m_display.setStatusLabel(QStringLiteral("Converting media file: ") + CurText +
                             QStringLiteral(" of ") + TotalText);
    m_display.setStatusPanel(QStringLiteral("Status: Converting media file..."));
}
