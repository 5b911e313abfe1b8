#pragma once

#include "conversion/encodercontract.h"
#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "conversion/piecereader.h"

#include <QSignalSpy>
#include <QStringList>

namespace TestSupport {

// Keeps every piece the run hands over, and how often a reading began.
class RecordingReader final : public PieceReader
{
public:
    void startReading() override
    {
        ++starts;
        pieces.clear();
    }
    void read(const QString &piece) override { pieces << piece; }

    QString text() const { return pieces.join(QString()); }

    int starts = 0;
    QStringList pieces;
};

// One encoder run as a job starts it: the program's own command, under a guard of its own.
struct GuardedRun {
    RecordingReader reader;
    // Outlives the run, as the job's does.
    EncoderGuard guard;
    EncoderRun run{reader};
    QSignalSpy finished{&run, &EncoderRun::finished};

    void start(const QString &input, const QString &output)
    {
        const QString folder = EncoderContract::programFolder();
        run.start(EncoderContract::locate(folder), EncoderContract::arguments(input, output),
                  folder, guard);
    }
    bool waitFinished(int timeoutMs = 20000)
    {
        return finished.count() > 0 || finished.wait(timeoutMs);
    }
    RunOutcome outcome() const { return finished.constFirst().constFirst().value<RunOutcome>(); }
};

} // namespace TestSupport
