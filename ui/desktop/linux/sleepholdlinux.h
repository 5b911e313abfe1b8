#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class DesktopBus;
class QDBusError;

// Keeps the machine from suspending while a job's encoder runs: through the desktop portal's
// Inhibit on the session bus (suspend only: the screen may still blank and lock) or, where there
// is no portal, logind's Inhibit("sleep", …, "block") on the system bus. Every call is
// asynchronous. No bus, no service or a refusal leave the job as it was. Should the program die,
// the portal (which sees it leave the bus) or the kernel (which closes logind's descriptor) ends
// the inhibition.
class SleepHoldLinux final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepHoldLinux)

public:
    // Both buses outlive the inhibitor.
    SleepHoldLinux(DesktopBus &sessionBus, DesktopBus &systemBus);
    ~SleepHoldLinux() override;

    // The encoder of a job runs; reason says what it converts.
    void hold(const QString &reason);
    // The job has come to its final step. An answer still on its way is given back when it comes.
    void release();

private:
    void askPortal(quint64 request, const QDBusConnection &bus);
    void askLogind(quint64 request);
    bool wanted(quint64 request) const { return request == m_request; }
    static bool isRefusal(const QDBusError &error);
    static void closePortalRequest(const QDBusConnection &bus, const QString &handle);

    DesktopBus &m_sessionBus;
    DesktopBus &m_systemBus;
    QString m_reason;
    // Each hold() is a request of its own, and release() ends it; answers to a request that
    // is no longer the current one are given back.
    quint64 m_request = 0;
    // What holds the inhibition: the portal's request, or logind's descriptor (close-on-exec, so
    // that neither the encoder nor its guard ever holds it).
    std::optional<QDBusConnection> m_portalBus;
    QString m_portalHandle;
    int m_logindFd = -1;
};
