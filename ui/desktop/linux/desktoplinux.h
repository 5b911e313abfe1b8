#pragma once

#include "ui/desktop/desktoppolicy.h"
#include "ui/desktop/linux/desktopbus.h"
#include "ui/desktop/linux/endingnoticelinux.h"
#include "ui/desktop/linux/sleepholdlinux.h"
#include "ui/desktop/linux/taskbarprogresslinux.h"

// What a Linux desktop can do for the job, over its two buses: the progress on the task bar entry
// (com.canonical.Unity.LauncherEntry), sleep kept away (the portal, or logind), the ending
// announced (org.freedesktop.Notifications). Each bus is joined only when a job first needs it,
// never on the window's thread.
class DesktopLinux final : public DesktopSeam
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopLinux)

public:
    explicit DesktopLinux(const QString &appId);
    ~DesktopLinux() override;

    void showProgress(const BarProgress &progress, std::function<void()> shown) override;
    void hideProgress(const BarProgress &last, std::function<void()> sent) override;
    void holdSleep(const QString &reason) override;
    void releaseSleep() override;
    void announce(const EndingAnnouncement &announcement) override;
    void withdrawAnnouncement() override;

private:
    // The buses first: the pieces go before them.
    DesktopBus m_sessionBus{DesktopBus::Kind::Session};
    DesktopBus m_systemBus{DesktopBus::Kind::System};
    TaskbarProgressLinux m_entry;
    SleepHoldLinux m_sleep{m_sessionBus, m_systemBus};
    EndingNoticeLinux m_notice;
};
