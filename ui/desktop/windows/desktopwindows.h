#pragma once

#include "ui/desktop/desktoppolicy.h"
#include "ui/desktop/windows/endingnoticewindows.h"
#include "ui/desktop/windows/sleepholdwindows.h"
#include "ui/desktop/windows/taskbarbuttonwatch.h"
#include "ui/desktop/windows/taskbarprogresswindows.h"

#include <memory>

class QWidget;

// What the Windows desktop can do for the job: its progress on the window's task-bar button
// (ITaskbarList3), the machine kept awake (a power request), and the ending announced by a balloon
// in the notification area. Each reaches Windows through calls of its own, the system's in the
// program; wine carries out none of them, so the tests give recording ones. Nothing is asked of
// Windows before a job needs it.
class DesktopWindows final : public DesktopSeam
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopWindows)

public:
    struct Calls {
        std::unique_ptr<TaskbarCalls> taskbar;
        std::unique_ptr<PowerCalls> power;
        std::unique_ptr<TrayCalls> tray;
    };
    // Windows itself.
    static Calls systemCalls();
    // The job on the desktop through calls, for window, which owns it and whose task-bar button
    // shows the job.
    static JobOnDesktop *create(QWidget *window, Calls calls);

    DesktopWindows(QWidget *window, Calls calls);
    ~DesktopWindows() override;

    void showProgress(const BarProgress &progress, std::function<void()> shown) override;
    void hideProgress(const BarProgress &last, std::function<void()> sent) override;
    void holdSleep(const QString &reason) override;
    void releaseSleep() override;
    void announce(const EndingAnnouncement &announcement) override;
    void withdrawAnnouncement() override;

private:
    // The calls first: the pieces go before them.
    const Calls m_calls;
    TaskbarProgressWindows m_taskbar;
    TaskbarButtonWatch m_buttonWatch;
    SleepHoldWindows m_sleep;
    EndingNoticeWindows m_notice;
};
