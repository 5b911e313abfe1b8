#include "ui/desktop/windows/taskbarprogress.h"

#include "ui/desktop/desktoplog.h"

#include <QTimer>

#include <algorithm>
#include <utility>

TaskbarProgress::TaskbarProgress(TaskbarCalls &calls, std::function<WId()> windowId)
    : m_calls(calls), m_windowId(std::move(windowId)), m_trailing(new QTimer(this))
{
    m_trailing->setSingleShot(true);
    // A coarse timer may fire early and find the 250 ms not yet over.
    m_trailing->setTimerType(Qt::PreciseTimer);
    connect(m_trailing, &QTimer::timeout, this, &TaskbarProgress::sendProgress);
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::showProgress(qint64 position, qint64 duration)
{
    if (duration <= 0)
        return;
    // The encoder's clock may run past the duration it announced.
    m_latest = Progress{quint64(std::clamp(position, qint64(0), duration)), quint64(duration)};
    // A send that is already waiting takes the latest progress when its time comes.
    if (!m_trailing->isActive())
        sendProgress();
}

void TaskbarProgress::sendProgress()
{
    // A bar that has not moved is not sent again.
    if (!m_latest || m_latest == m_shown)
        return;
    const qint64 wait = m_sinceShown.isValid() ? MinimumGapMs - m_sinceShown.elapsed() : 0;
    if (wait > 0) {
        m_trailing->start(int(wait));
        return;
    }
    // A window without its native window yet has no button; the next position tries again.
    const WId window = m_windowId();
    if (window)
        show(window, *m_latest);
}

bool TaskbarProgress::show(WId window, const Progress &progress)
{
    // The state first: set to normal once for the button, after which each value moves the bar.
    if (m_shownOn != window) {
        if (!m_calls.setProgressState(window, TaskbarCalls::State::Normal)) {
            qCDebug(lcDesktop) << "the task bar took no progress state";
            return false;
        }
        m_shownOn = window;
    }
    if (!m_calls.setProgressValue(window, progress.completed, progress.total)) {
        qCDebug(lcDesktop) << "the task bar took no progress value";
        return false;
    }
    m_shown = progress;
    m_sinceShown.start();
    return true;
}

void TaskbarProgress::showJobEnded()
{
    m_trailing->stop();
    // A button that never showed this job's progress has nothing to take away.
    if (m_shownOn)
        m_calls.setProgressState(m_shownOn, TaskbarCalls::State::NoProgress);
    m_shownOn = 0;
    m_shown.reset();
    m_latest.reset();
}

void TaskbarProgress::buttonCreated(WId window)
{
    if (!m_shownOn || window != m_shownOn || !m_latest)
        return;
    // The new button knows nothing of the old one's state: it is set again, with the latest
    // progress, and a send still waiting finds nothing left to do.
    m_shownOn = 0;
    m_shown.reset();
    m_trailing->stop();
    show(window, *m_latest);
}
