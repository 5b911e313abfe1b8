#pragma once

#include <QString>

class EncoderGuard;

// An existing output file that the user has agreed to replace. It is moved aside within its folder
// before the encoder starts, and given up only once the job has ended well: complete, or stopped
// with a new file written. When the job fails (the encoder cannot be started, refuses the input,
// crashes, fills the disk) the old file comes back in place of whatever the encoder left, so
// nothing is lost for nothing.
class OldOutput final
{
    Q_DISABLE_COPY_MOVE(OldOutput)

public:
    OldOutput() = default;
    // A file still set aside is settled as after a stop.
    ~OldOutput();

    // Moves the file at path aside under a hidden name in its folder that replaces nothing and
    // fits the folder's limit on names. The guard is told first, so that it can put the file back
    // should the program die at any moment from here on. A file that has gone since the user was
    // asked needs no room made for the new one: nothing is set aside, and that is no failure. On
    // failure nothing has changed and systemMessage says why.
    bool setAside(const QString &path, EncoderGuard &guard, QString &systemMessage);

    // The job has ended. keepNew: it ended complete, or was stopped; the old file then goes when a
    // new one is there. Otherwise the job failed, and the old file comes back over whatever the
    // encoder left.
    void settle(bool keepNew);

    // Where the old file waits while the encoder runs; empty when none does.
    QString asidePath() const { return m_asidePath; }

private:
    QString m_path;
    QString m_asidePath;
};
