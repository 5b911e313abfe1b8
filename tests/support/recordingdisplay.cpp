/*
 * Turns each display call into a short text and appends it to one list, which takeWrites() joins
 * and empties. The static functions build the texts to compare with: setProgressMaximum() itself
 * uses maximumWrite(), while progressWrites() spells out a position, a label and a panel write in
 * that order.
 */
#include "support/recordingdisplay.h"

#include "conversion/timeconversions.h"

void RecordingDisplay::setProgressMaximum(int maximum)
{
    m_writes << maximumWrite(maximum);
}

void RecordingDisplay::setProgressPosition(int position, int maximum)
{
    m_writes << QStringLiteral("position %1 of %2").arg(position).arg(maximum);
}

void RecordingDisplay::setStatusLabel(const QString &text)
{
    m_writes << QStringLiteral("label ") + text;
}

void RecordingDisplay::setStatusPanel(const QString &text)
{
    m_writes << QStringLiteral("panel ") + text;
}

QString RecordingDisplay::takeWrites()
{
    const QString writes = m_writes.join(QStringLiteral("; "));
    m_writes.clear();
    return writes;
}

QString RecordingDisplay::maximumWrite(int totalSec)
{
    return QStringLiteral("maximum %1").arg(totalSec);
}

QString RecordingDisplay::progressWrites(int curSec, int totalSec)
{
    // The prefixes and the "; " must stay equal to those in the setters and takeWrites().
    return QStringLiteral("position %1 of %2; label Converting media file: %3 of %4; panel Status: "
                          "Converting media file...")
        .arg(curSec)
        .arg(totalSec)
        .arg(TimeText::fromSeconds(curSec), TimeText::fromSeconds(totalSec));
}
