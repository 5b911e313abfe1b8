#pragma once

#include <QString>

// Where the watch shows what it has read; the window implements it.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void setStatusLabel(const QString &text) = 0;
    virtual void setStatusPanel(const QString &text) = 0;
};

// Reads the media duration and then the encoded position out of the encoder's text, one piece at a
// time, and shows them on a ProgressDisplay.
class ProgressWatch final
{
public:
    enum class Phase { LookingForDuration, FollowingPosition };

    explicit ProgressWatch(ProgressDisplay &display);

    // Starts a new run: forgets everything read so far.
    void reset();

    // Handles one piece of the encoder's text; returns the phase in which it was handled.
    Phase feed(const QString &piece);

    bool durationKnown() const { return m_durationKnown; }
    int totalSec() const { return m_totalSec; }

private:
    ProgressDisplay &m_display;
    bool m_durationKnown = false;
    int m_totalSec = 0;
};
