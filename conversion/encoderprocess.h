#pragma once

#include "conversion/guardprotocol.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class EncoderGuard;
class QProcess;

// How often the run looks whether what is left of the encoder's group has gone.
constexpr int GroupPollMs = GuardProtocol::GroupPollMs;

// The platform's part of one run of the encoder: the child is hidden and runs at the lowest
// priority, with everything it starts, under the job's guard; it is asked to finish, or ended by
// force, as a whole. Each platform has its own (conversion/linux/, conversion/windows/), which the
// build chooses.
class EncoderProcess final
{
    Q_DISABLE_COPY_MOVE(EncoderProcess)

public:
    // The process outlives this.
    explicit EncoderProcess(QProcess &process);
    ~EncoderProcess();

    // Before the process starts: how its child is set up, under the guard, inheriting the
    // descriptor given (-1 for none) to write its output through. False, with the system's
    // reason, when the encoder cannot be set up to run under it; it must then not start.
    bool prepare(EncoderGuard &guard, int inheritedDescriptor, QString &systemMessage);
    // Right after it has started.
    void started();
    // Once the child has ended: whether it ended in its set-up, before the encoder ran, and why
    // (systemMessage). Such a run never started.
    bool setUpFailed(QString &systemMessage) const;
    // The polite stop: the encoder finishes its file, and whatever it started hears it too.
    void askToFinish();
    // The forced end of everything the encoder started.
    void end();
    // Whether the encoder, or anything it started, still runs.
    bool groupRuns() const;

private:
    struct Platform;
    QProcess &m_process;
    std::unique_ptr<Platform> m_platform;
};
