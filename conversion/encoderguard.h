#pragma once

#include "conversion/asidefiles.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// A small process of the program's own that keeps a job's promises should the program die in the
// middle of it: it stops the encoder as a Stop would (one polite request to everything of the run,
// then force after the grace) and settles an old output file that was moved aside (the new file
// stays when the encoder wrote one, the old one comes back otherwise). It is made before anything
// of the job is renamed or started, and the job goes on only once the guard has said it is ready,
// so no job ever runs without one. Each platform has its own (conversion/linux/,
// conversion/windows/), which the build chooses.
class EncoderGuard final
{
    Q_DISABLE_COPY_MOVE(EncoderGuard)

public:
    EncoderGuard();
    // A guard still there is released.
    ~EncoderGuard();

    // What start() reports once: the guard is ready, or it could not be made or made ready
    // (systemMessage says why, naming the guard, and nothing of it is left running).
    using ReadyReport = std::function<void(bool ready, const QString &systemMessage)>;

    // Makes the guard and returns at once; ready is told from the event loop, never from within
    // this call, when the guard has said its first word, has ended without it, or has said
    // nothing for readyTimeoutMs(). A window starting a job must not wait for a guard that a
    // stopped or starved machine may not run for seconds. Until then the guard is starting;
    // release() meanwhile ends it, and ready is not told.
    void start(int graceMs, ReadyReport ready);
    bool isStarting() const;
    // The same, waiting on the caller's thread: for owners without a window to keep responsive.
    bool make(int graceMs, QString &systemMessage);
    bool isReady() const;

    // How long a guard may take to say it is ready. A guard does a handful of system calls before
    // it says it; only a machine that has stopped takes this long. Tests shorten it.
    static int readyTimeoutMs();
    static void setReadyTimeoutMs(int ms);
    // The reason a guard that said nothing for readyTimeoutMs() gives.
    static QString notAnsweredMessage(const QString &guardName);
    // The guard's process id while it is there, starting or ready (0 otherwise).
    qint64 processId() const;

    // Told once the output's folder is held for the job, with the output's name in it.
    bool watchFolder(const AsideFiles::Folder &folder, const QString &outputName);
    // Told before an old output is moved aside, so that the guard knows it whenever the program
    // dies: the entry at the output's name, of that identity, is about to be renamed to
    // hiddenName in the same folder. The guard puts back only that very entry, so a name that
    // turned out to be taken is no harm. False when the guard cannot be told.
    bool expectAside(const QString &hiddenName, const AsideFiles::Identity &identity);
    // Nothing waits aside after all.
    void forgetAside();
    // Told once the new file is made, before the encoder may write to it: the guard gives the old
    // entry up only for this file, and only when it plays.
    bool expectNewFile(const AsideFiles::NewFile &file);

    // Calls lost once, from the event loop, should the guard end by itself while it is ready and
    // not released (it was killed): no job may go on without it.
    void onLost(std::function<void()> lost);

    // The job is over and whatever it set aside is settled, or the job ended while the guard was
    // starting: the guard ends.
    void release();

    // What the encoder's set-up needs of the guard to put the run under it, and nothing more:
    // each platform's own (conversion/<platform>/guardhandover.h), which only the same platform's
    // encoder process takes.
    class HandOver;
    HandOver handOver();

    // What the platform's guard holds (conversion/<platform>/guardplatform.h).
    struct Platform;

private:
    std::unique_ptr<Platform> m_platform;
};
