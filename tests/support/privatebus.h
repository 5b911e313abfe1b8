#pragma once

#include <QProcess>
#include <QString>

// A bus of the test's own, as the session bus or standing in for the system bus: a dbus-daemon
// started for it and ended with it, so tests never talk to the desktop's buses or depend on one
// being there.
class PrivateBus final
{
    Q_DISABLE_COPY_MOVE(PrivateBus)

public:
    PrivateBus() = default;
    ~PrivateBus();

    // Starts the daemon and waits for the address it listens on: its configuration's (a socket
    // in a folder of its own), or the one given.
    bool start(const QString &listenAddress = {});
    // Stops the daemon and lets it go on again (SIGSTOP, SIGCONT): a stopped bus still takes
    // connections, which the kernel completes, but answers nothing.
    bool freeze();
    bool thaw();
    QString address() const { return m_address; }
    qint64 pid() const { return m_daemon.processId(); }

private:
    QProcess m_daemon;
    QString m_address;
};
