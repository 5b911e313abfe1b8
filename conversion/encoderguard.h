#pragma once

#include "conversion/asidefiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// A small process of the program's own that keeps a job's promises should the program die in the
// middle of it: it stops the encoder as a Stop would (one polite request to the encoder's whole
// group, then force after the grace) and settles an old output file that was moved aside (the new
// file stays when the encoder wrote one, the old one comes back otherwise). It is made before
// anything of the job is renamed or started, and the job goes on only once the guard has said it
// is ready, so no job ever runs without one. Each platform has its own (conversion/linux/,
// conversion/windows/), which the build chooses.
class EncoderGuard final
{
    Q_DISABLE_COPY_MOVE(EncoderGuard)

public:
    EncoderGuard() = default;
    // A guard still there is released.
    ~EncoderGuard();

    // Makes the guard and waits for its word that it is ready. False, with the system's reason,
    // when it cannot be made or made ready; nothing is left running then.
    bool make(int graceMs, QString &systemMessage);
    bool isReady() const { return m_channel >= 0; }
    // The guard's process id while it is there (0 otherwise).
    qint64 processId() const { return m_pid; }

    // Told before an old output is moved aside, so that the guard knows it whenever the program
    // dies: the file now at outputPath, of that identity, is about to be renamed to asidePath.
    // The guard puts back only that very file, so a name that turned out to be taken is no harm.
    // False when the guard cannot be told.
    bool expectAside(const QString &outputPath, const QString &asidePath,
                     const AsideFiles::Identity &identity);
    // Nothing waits aside after all.
    void forgetAside();

    // The connection the encoder's child reports on (see encoderJoins()); -1 without a guard.
    int encoderChannel() const { return m_channel; }
    // For the encoder's child between fork and exec, once it leads a process group of its own:
    // the guard learns which group to stop. System calls only. False when the guard cannot be
    // told, and the encoder must then not run.
    static bool encoderJoins(int channel);

    // The job is over and whatever it set aside is settled: the guard ends.
    void release();

private:
    bool send(const QByteArray &message);
    void reapEnded();

    int m_channel = -1;
    qint64 m_pid = 0;
    // Guards released but not yet reaped; they end at once, and are reaped by the next look.
    QList<qint64> m_unreaped;
};
