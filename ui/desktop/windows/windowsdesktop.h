#pragma once

#include "ui/desktop/jobondesktop.h"
#include "ui/desktop/windows/endingballoon.h"
#include "ui/desktop/windows/sleepblocker.h"
#include "ui/desktop/windows/taskbarbuttonwatch.h"
#include "ui/desktop/windows/taskbarprogress.h"

#include <memory>

// The job on the Windows desktop: its progress on the window's task-bar button (ITaskbarList3),
// the machine kept awake while the encoder runs (a power request), and an unseen ending announced
// by a balloon in the notification area. Each reaches Windows through calls of its own, the
// system's in the program; wine carries out none of them, so the tests give recording ones.
// Nothing is asked of Windows before a job needs it.
class WindowsDesktop final : public JobOnDesktop
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowsDesktop)

public:
    struct Calls {
        std::unique_ptr<TaskbarCalls> taskbar;
        std::unique_ptr<PowerCalls> power;
        std::unique_ptr<TrayCalls> tray;
    };
    // Windows itself.
    static Calls systemCalls();

    // window, which owns the desktop, is the one whose task-bar button shows the job.
    WindowsDesktop(QWidget *window, Calls calls);
    ~WindowsDesktop() override;

    void encoderStarted(const QString &inputPath) override;
    void showProgress(qint64 position, qint64 duration) override;
    void jobEnded(const Ending &ending) override;

private:
    // The calls first: the pieces go before them.
    const Calls m_calls;
    TaskbarProgress m_taskbar;
    TaskbarButtonWatch m_buttonWatch;
    SleepBlocker m_sleep;
    EndingBalloon m_balloon;
    // The input of the job whose encoder runs; empty while none has run.
    QString m_inputPath;
};
