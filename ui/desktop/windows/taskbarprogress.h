#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QtGui/qwindowdefs.h>

#include <functional>
#include <optional>

class QTimer;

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
// runs and its duration is known, gone when it ends, and shown again when the task bar makes the
// button anew (after Explorer restarts), which forgets it.
class TaskbarProgress final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskbarProgress)

public:
    // The button redraws on every call; four a second keep a moving bar smooth without keeping
    // Explorer busy. A later position waits until this long after the previous one was shown.
    static constexpr int MinimumGapMs = 250;

    // windowId gives the native handle of the window whose button shows the job, 0 while it has
    // none; the calls outlive the progress.
    TaskbarProgress(TaskbarCalls &calls, std::function<WId()> windowId);
    ~TaskbarProgress() override;

    // The job has come to position of duration (any one unit); while the duration is unknown
    // (0 or less) the button shows nothing.
    void showProgress(qint64 position, qint64 duration);
    // The job has ended, whatever the way: the button shows no progress.
    void showJobEnded();
    // The task bar has made window's button anew, without any progress on it.
    void buttonCreated(WId window);

private:
    struct Progress {
        quint64 completed = 0;
        quint64 total = 0;
        friend bool operator==(const Progress &, const Progress &) = default;
    };

    void sendProgress();
    bool show(WId window, const Progress &progress);

    TaskbarCalls &m_calls;
    const std::function<WId()> m_windowId;
    // The latest progress of the running job, and the one the button shows.
    std::optional<Progress> m_latest;
    std::optional<Progress> m_shown;
    // The window whose button was set to show progress; 0 while none was.
    WId m_shownOn = 0;
    QElapsedTimer m_sinceShown;
    // Shows the latest progress once the 250 ms after the previous one are over.
    QTimer *m_trailing = nullptr;
};
