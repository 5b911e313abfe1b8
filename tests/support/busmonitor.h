#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// dbus-monitor watching a bus of the test's own: what one runs to see what a program tells the
// desktop, so what it prints is what the desktop gets.
class BusMonitor final
{
    Q_DISABLE_COPY_MOVE(BusMonitor)

public:
    BusMonitor() = default;
    ~BusMonitor();

    // Starts watching the bus at address for messages that match the rules; true once it sees
    // every one of them.
    bool start(const QString &address, const QStringList &matchRules);
    // Waits until what it has printed contains text.
    bool waitFor(const QByteArray &text, int timeoutMs);
    // Stops it; true once it has ended and all it printed is read.
    bool stop();
    // What it printed from the first message of the kind ("signal", "method call") after it
    // became a monitor; all of it when there is none.
    QString messages(const QString &kind) const;

private:
    QByteArray readAll();

    QProcess m_monitor;
    QByteArray m_seen;
};
