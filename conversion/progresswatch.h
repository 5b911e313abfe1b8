#pragma once

#include "conversion/piecereader.h"
#include "conversion/receivedtext.h"

#include <QString>
#include <QtGlobal>

// Where the watch shows what it has read; the window implements it.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;
    virtual void setProgressMaximum(int maximum) = 0;
    // The position, with the maximum it is a part of.
    virtual void setProgressPosition(int position, int maximum) = 0;
    virtual void setStatusLabel(const QString &text) = 0;
    virtual void setStatusPanel(const QString &text) = 0;
};

// Reads the media duration and then the encoded position out of the encoder's text, one piece at
// a time as the run hands it over, and shows them on a ProgressDisplay. Its memory stays bounded
// however long the encoder talks.
class ProgressWatch final : public PieceReader
{
    Q_DISABLE_COPY_MOVE(ProgressWatch)

public:
    enum class Phase { LookingForDuration, FollowingPosition };

    explicit ProgressWatch(ProgressDisplay &display);

    // A new run begins: forgets everything read so far.
    void startReading() override;
    // Handles one piece of the encoder's text, in the phase phase() names until then.
    void read(const QString &piece) override;

    Phase phase() const
    {
        return DurationKnown ? Phase::FollowingPosition : Phase::LookingForDuration;
    }
    bool durationKnown() const { return DurationKnown; }
    int totalSec() const { return TotalSec; }
    QString totalText() const { return TotalText; }
    int curSec() const { return CurSec; }
    QString curText() const { return CurText; }

private:
    void lookForDuration();
    void followPosition();

    ProgressDisplay &m_display;

    // The last piece that differed from the one before it; a repeated piece is not read twice.
    QString LastChunk;
    // While the duration is unknown, everything received; afterwards the latest differing piece.
    ReceivedText OutText;
    bool DurationKnown = false;
    int TotalSec = 0;
    QString TotalText;
    int CurSec = 0;
    QString CurText;
};
