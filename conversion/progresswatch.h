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
    virtual void setProgressPosition(int position) = 0;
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

    // Starts a new run: forgets everything read so far.
    void reset();

    // Handles one piece of the encoder's text; returns the phase in which it was handled.
    Phase feed(const QString &piece);

    // PieceReader: a run's text comes straight here.
    void startReading() override { reset(); }
    void read(const QString &piece) override { feed(piece); }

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
