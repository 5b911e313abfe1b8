#pragma once

#include "conversion/progresswatch.h"

#include <QString>

// The progress watch written the plain way, straight from its rules: it keeps every character
// received and searches all of it again for each piece. Slow and unbounded, but easy to check
// line by line; the real watch must behave exactly like it.
class ReferenceWatch final
{
    Q_DISABLE_COPY_MOVE(ReferenceWatch)

public:
    explicit ReferenceWatch(ProgressDisplay &display) : m_display(display) {}

    void startReading();
    void read(const QString &piece);

    ProgressWatch::Phase phase() const
    {
        return DurationKnown ? ProgressWatch::Phase::FollowingPosition
                             : ProgressWatch::Phase::LookingForDuration;
    }

    bool durationKnown() const { return DurationKnown; }
    int totalSec() const { return TotalSec; }
    QString totalText() const { return TotalText; }
    int curSec() const { return CurSec; }
    QString curText() const { return CurText; }

private:
    ProgressDisplay &m_display;
    QString LastChunk;
    QString OutText;
    bool DurationKnown = false;
    int TotalSec = 0;
    QString TotalText;
    int CurSec = 0;
    QString CurText;
};
