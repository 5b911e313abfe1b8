#include "conversion/progresswatch.h"

ProgressWatch::ProgressWatch(ProgressDisplay &display) : m_display(display) {}

void ProgressWatch::reset()
{
    m_durationKnown = false;
    m_totalSec = 0;
}

ProgressWatch::Phase ProgressWatch::feed(const QString &piece)
{
    Q_UNUSED(piece);
    return m_durationKnown ? Phase::FollowingPosition : Phase::LookingForDuration;
}
