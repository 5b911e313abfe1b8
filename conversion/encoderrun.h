#pragma once

#include "conversion/encodedextent.h"
#include "conversion/encoderguard.h"
#include "conversion/encoderprocess.h"
#include "conversion/encodertail.h"
#include "conversion/piecereader.h"
#include "conversion/runoutcome.h"

#include <QObject>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <memory>
#include <optional>

// One run of the encoder: a hidden child at the lowest priority whose merged output is read in
// pieces of at most 1024 bytes and handed to a PieceReader (the progress watch). The window never
// waits for it; the run reports its end through finished().
class EncoderRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EncoderRun)

public:
    static constexpr qsizetype PieceSize = 1024;
    static constexpr int StopGraceMs = 1000;

    explicit EncoderRun(PieceReader &reader, QObject *parent = nullptr);
    ~EncoderRun() override;

    // Starts the encoder in a process group of its own, under the job's guard, which stops the
    // group should the program be gone first; the reader starts afresh. A guard not yet made is
    // made first, and one that cannot be is a failed start. finished() follows exactly once, also
    // when the start fails.
    // inheritedDescriptor: the output file the encoder writes through, where it does (-1: none).
    void start(const QString &program, const QStringList &arguments, const QString &workingFolder,
               EncoderGuard &guard, int inheritedDescriptor = -1);

    // Asks a running encoder and everything it started to finish (FFmpeg closes its output file
    // properly), and ends them by force when they have not done so StopGraceMs later. The reader
    // gets no more text. Asking twice is the same as asking once.
    void requestStop();

    // From start() until finished() is emitted: the encoder or something of its group runs.
    bool isRunning() const { return m_process != nullptr; }
    // The encoder's process id, which is also its group's; 0 when none runs.
    qint64 processId() const { return m_pid; }

signals:
    void finished(const RunOutcome &outcome);

private:
    void readPieces();
    void handleFinished(int exitCode, QProcess::ExitStatus status);
    void handleError(QProcess::ProcessError error);
    void killEncoder();
    void waitForGroup();
    void conclude(RunOutcome outcome);
    void deliver(const RunOutcome &outcome);

    PieceReader &m_reader;
    QProcess *m_process = nullptr;
    // The platform's part of the run, for as long as the process is there.
    std::unique_ptr<EncoderProcess> m_control;
    qint64 m_pid = 0;
    // Set once the encoder itself has ended; the run ends when the rest of its group has too.
    std::optional<RunOutcome> m_ended;
    QTimer m_killTimer;
    QTimer m_groupPoll;
    // FFmpeg writes UTF-8 to a pipe on every platform, whatever the system's 8-bit encoding.
    QStringDecoder m_decoder;
    EncoderTail m_tail;
    // Read to the very end, also after a stop: the outcome says how far the encoder got.
    EncodedExtent m_extent;
    bool m_stopRequested = false;
    // The grace after the polite stop ran out and the group was ended by force.
    bool m_killed = false;
};
