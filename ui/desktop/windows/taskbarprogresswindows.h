#pragma once

#include "ui/desktop/progresspace.h"

#include <QtGui/qwindowdefs.h>

#include <functional>

// What the program asks of a window's task-bar button (ITaskbarList3). The system's calls are
// SystemTaskbar's; tests record them instead, since wine's task bar shows nothing.
class TaskbarCalls
{
public:
    enum class State { NoProgress, Normal };

    virtual ~TaskbarCalls() = default;
    // SetProgressState and SetProgressValue on the button of window (its native handle); false
    // when the task bar did not take it.
    virtual bool setProgressState(WId window, State state) = 0;
    virtual bool setProgressValue(WId window, quint64 completed, quint64 total) = 0;
};

// A running job's progress on the task-bar button of the program's window: shown while the job
// runs and its duration is known, gone when it ends, and lost when the task bar makes the button
// anew (after Explorer restarts), which forgets it. How often it is asked is ProgressPace's.
class TaskbarProgressWindows final : public ProgressBarOut
{
    Q_DISABLE_COPY_MOVE(TaskbarProgressWindows)

public:
    // windowId gives the native handle of the window whose button shows the job, 0 while it has
    // none; the calls outlive the progress.
    TaskbarProgressWindows(TaskbarCalls &calls, std::function<WId()> windowId);
    ~TaskbarProgressWindows() override;

    // A window without its native window yet has no button: nothing is shown, and the next
    // progress tries again.
    void showProgress(const BarProgress &progress, std::function<void()> shown) override;
    // The button's state is no update the next value waits for: sent never runs.
    void hideProgress(const BarProgress &last, std::function<void()> sent) override;
    // The task bar has made window's button anew, without any progress on it: true when that
    // button showed this job's progress, which is then to be shown again.
    bool buttonCreated(WId window);

private:
    TaskbarCalls &m_calls;
    const std::function<WId()> m_windowId;
    // The window whose button was set to show progress; 0 while none was.
    WId m_shownOn = 0;
};
