#pragma once

#include <QProcess>
#include <QString>

// A session bus of the test's own: a dbus-daemon started for it and ended with it, so tests never
// talk to the desktop's bus or depend on one being there.
class PrivateBus final
{
    Q_DISABLE_COPY_MOVE(PrivateBus)

public:
    PrivateBus() = default;
    ~PrivateBus();

    // Starts the daemon and waits for the address it listens on.
    bool start();
    QString address() const { return m_address; }
    qint64 pid() const { return m_daemon.processId(); }

private:
    QProcess m_daemon;
    QString m_address;
};
