#include "ui/desktop/windows/taskbarprogresswindows.h"

#include "ui/desktop/desktoplog.h"

#include <utility>

TaskbarProgressWindows::TaskbarProgressWindows(TaskbarCalls &calls, std::function<WId()> windowId)
    : m_calls(calls), m_windowId(std::move(windowId))
{}

TaskbarProgressWindows::~TaskbarProgressWindows() = default;

void TaskbarProgressWindows::showProgress(const BarProgress &progress, std::function<void()> shown)
{
    const WId window = m_windowId();
    if (!window)
        return;
    // The state first: set to normal once for the button, after which each value moves the bar.
    if (m_shownOn != window) {
        if (!m_calls.setProgressState(window, TaskbarCalls::State::Normal)) {
            qCDebug(lcDesktop) << "the task bar took no progress state";
            return;
        }
        m_shownOn = window;
    }
    if (!m_calls.setProgressValue(window, progress.completed, progress.total)) {
        qCDebug(lcDesktop) << "the task bar took no progress value";
        return;
    }
    shown();
}

void TaskbarProgressWindows::hideProgress(const BarProgress &, std::function<void()>)
{
    // A button that never showed this job's progress has nothing to take away.
    if (m_shownOn)
        m_calls.setProgressState(m_shownOn, TaskbarCalls::State::NoProgress);
    m_shownOn = 0;
}

bool TaskbarProgressWindows::buttonCreated(WId window)
{
    if (!m_shownOn || window != m_shownOn)
        return false;
    // The new button knows nothing of the old one's state: it is set again.
    m_shownOn = 0;
    return true;
}
