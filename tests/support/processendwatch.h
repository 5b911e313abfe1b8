#pragma once

#include <QtGlobal>

#include <atomic>
#include <optional>
#include <thread>

// Notes the moment a process ends. A thread of its own waits on the process (its pidfd on Linux,
// its handle on Windows), so the moment is exact however busy the event loop is, and also when
// nobody reaps the process.
class ProcessEndWatch final
{
    Q_DISABLE_COPY_MOVE(ProcessEndWatch)

public:
    explicit ProcessEndWatch(qint64 pid);
    ~ProcessEndWatch();

    // False when the process could not be watched (it was gone already, or no pidfd).
    bool isValid() const { return m_process != NoHandle; }
    // When the process ended, in nanoseconds of TestSupport::monotonicNs(); none while it runs.
    std::optional<qint64> endedAtNs() const;

private:
#ifdef Q_OS_WIN
    using Handle = void *;
    static constexpr Handle NoHandle = nullptr;
#else
    using Handle = int;
    static constexpr Handle NoHandle = -1;
#endif
    Handle m_process = NoHandle;
    Handle m_cancel = NoHandle;
    std::atomic<qint64> m_endedAt{-1};
    std::thread m_thread;
};
