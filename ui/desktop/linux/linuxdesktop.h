#pragma once

#include "ui/desktop/jobondesktop.h"
#include "ui/desktop/linux/desktopbus.h"
#include "ui/desktop/linux/jobnotifier.h"
#include "ui/desktop/linux/launcherentry.h"
#include "ui/desktop/linux/sleepinhibitor.h"

// The job on a Linux desktop, over its two buses: the progress on the task bar entry
// (com.canonical.Unity.LauncherEntry), sleep kept away (the portal, or logind), the unseen ending
// announced (org.freedesktop.Notifications). Each bus is joined only when a job first needs it,
// never on the window's thread.
class LinuxDesktop final : public JobOnDesktop
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxDesktop)

public:
    LinuxDesktop(const QString &appId, QObject *parent);
    ~LinuxDesktop() override;

    void encoderStarted(const QString &inputPath) override;
    void showProgress(qint64 position, qint64 duration) override;
    void jobEnded(const Ending &ending) override;

private:
    // The buses first: the pieces go before them.
    DesktopBus m_sessionBus{DesktopBus::Kind::Session};
    DesktopBus m_systemBus{DesktopBus::Kind::System};
    LauncherEntry m_entry;
    SleepInhibitor m_inhibitor{m_sessionBus, m_systemBus};
    JobNotifier m_notifier;
    // The input of the job whose encoder runs; empty while none has run.
    QString m_inputPath;
};
