/*
 * Follows an encoder's output in two phases: it gathers text until a duration can be read, then
 * searches for a position and passes it to the display as three writes. startReading() goes back
 * to the first phase. Both phases share LastChunk and OutText, and a piece equal to the one before
 * does not change the text.
 */
#include "support/referencewatch.h"

#include "conversion/timeconversions.h"

void ReferenceWatch::startReading()
{
    LastChunk.clear();
    OutText.clear();
    DurationKnown = false;
    TotalSec = 0;
    TotalText.clear();
    CurSec = 0;
    CurText.clear();
}

void ReferenceWatch::read(const QString &piece)
{
    if (!DurationKnown) {
        if (piece != LastChunk) {
            LastChunk = piece;
            OutText += piece;
        }
        // Waits for what follows the duration, so that a time split between two pieces is not read
        // by half.
        if (OutText.contains(QLatin1String(" start:")) ||
            OutText.contains(QLatin1String(", bitrate:"))) {
            const qsizetype duration = OutText.indexOf(QLatin1String("Duration:"));
            if (duration >= 0) {
                const qsizetype colon = OutText.indexOf(u':', duration);
                const QString field = OutText.mid(colon + 1, 30);
                qsizetype kept = 0;
                // In character order ':' comes right after '9', so the range takes digits and
                // colons: " 00:01:05.00, start" is kept up to " 00:01:05".
                while (kept < field.size() &&
                       (field[kept] == u' ' || (field[kept] >= u'0' && field[kept] <= u':')))
                    ++kept;
                QString time = field.left(kept);
                while (!time.isEmpty() && time.front() <= u' ')
                    time.remove(0, 1);
                while (!time.isEmpty() && time.back() <= u' ')
                    time.chop(1);
                TotalSec = TimeText::toSeconds(time).value_or(0);
                if (TotalSec > 0) {
                    m_display.setProgressMaximum(TotalSec);
                    DurationKnown = true;
                    TotalText = TimeText::fromSeconds(TotalSec);
                }
            }
        }
        return;
    }

    if (piece != LastChunk) {
        LastChunk = piece;
        // From here on a new piece replaces the text. A repeated piece leaves it as it was, but it
        // is searched and written again.
        OutText = piece;
    }
    const qsizetype time = OutText.indexOf(QLatin1String("time="));
    if (TotalSec > 0 && time >= 0) {
        // Skips the five characters of "time=" and takes hh:mm:ss: "time=00:00:05.00" gives
        // "00:00:05".
        CurSec = TimeText::toSeconds(OutText.mid(time + 5, 8)).value_or(0);
        if (CurSec > 0) {
            if (CurSec > TotalSec)
                CurSec = TotalSec;
            CurText = TimeText::fromSeconds(CurSec);
            m_display.setProgressPosition(CurSec, TotalSec);
            m_display.setStatusLabel(QStringLiteral("Converting media file: ") + CurText +
                                     QStringLiteral(" of ") + TotalText);
            m_display.setStatusPanel(QStringLiteral("Status: Converting media file..."));
        }
    }
}
