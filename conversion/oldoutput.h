#pragma once

#include "conversion/asidefile.h"

#include <QObject>
#include <QString>
#include <QTimer>

// An existing output file that the user has agreed to replace. It is moved aside within its folder
// before the encoder starts, and given up only once the encoder has written a new file in its
// place. When the encoder never gets that far (it cannot be started, a library of it fails to
// load, it refuses the input) the old file is put back, so nothing is lost for nothing.
class OldOutput final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OldOutput)

public:
    explicit OldOutput(QObject *parent = nullptr);
    // A file still set aside is put back.
    ~OldOutput() override;

    // Moves the file at path aside under a hidden name in its folder that replaces nothing and
    // fits the folder's limit on names. A file that has gone since the user was asked needs no
    // room made for the new one: nothing is set aside, and that is no failure. On failure nothing
    // has changed and systemMessage says why.
    bool setAside(const QString &path, QString &systemMessage);

    // The run has ended: the old file goes when a new one is there, and comes back otherwise.
    void settle();

    // Where the old file waits while the encoder runs; empty when none does.
    QString asidePath() const { return m_asidePath; }

    // What the encoder's guard needs to finish the replacement should the program be gone first;
    // not set while nothing waits aside.
    AsideFile handover() const { return m_handover; }

private:
    void dropOldOnceNewIsWritten();
    // The old file is settled, one way or the other: the guard is told, and nothing waits aside.
    void settled();

    QString m_path;
    QString m_asidePath;
    AsideFile m_handover;
    int m_settledWriteFd = -1;
    QTimer m_poll;
};
