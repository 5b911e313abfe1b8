#pragma once

#include <QtGlobal>

#include <atomic>
#include <optional>
#include <thread>

// Notes the moment a process ends. A thread of its own waits on the process's pidfd, so the
// moment is exact however busy the event loop is, and also when nobody reaps the process.
class ProcessEndWatch final
{
    Q_DISABLE_COPY_MOVE(ProcessEndWatch)

public:
    explicit ProcessEndWatch(qint64 pid);
    ~ProcessEndWatch();

    // False when the process could not be watched (it was gone already, or no pidfd).
    bool isValid() const { return m_process >= 0; }
    // When the process ended, in nanoseconds of TestSupport::monotonicNs(); none while it runs.
    std::optional<qint64> endedAtNs() const;

private:
    int m_process = -1;
    int m_cancel = -1;
    std::atomic<qint64> m_endedAt{-1};
    std::thread m_thread;
};
