#pragma once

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

    // Moves the file at path aside. On failure nothing has changed and systemMessage says why.
    bool setAside(const QString &path, QString &systemMessage);

    // The run has ended: the old file goes when a new one is there, and comes back otherwise.
    void settle();

    // Where the old file waits while the encoder runs; empty when none does.
    QString asidePath() const { return m_asidePath; }

private:
    void dropOldOnceNewIsWritten();

    QString m_path;
    QString m_asidePath;
    QTimer m_poll;
};
