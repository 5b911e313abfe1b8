/*
 * A thread waits on the process handle and an event, and stores the time if the process ended. The
 * destructor sets the event and joins the thread before closing the handles.
 */
#include "support/processendwatch.h"

#include "support/clock.h"

#include <windows.h>

ProcessEndWatch::ProcessEndWatch(qint64 pid)
{
    m_process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!m_process)
        return;
    m_cancel = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread([this] {
        const HANDLE ends[2] = {m_process, m_cancel};
        // With both signalled the lower index is reported, so the process's end wins over the
        // cancel.
        if (::WaitForMultipleObjects(2, ends, FALSE, INFINITE) == WAIT_OBJECT_0)
            m_endedAt = TestSupport::monotonicNs();
    });
}

ProcessEndWatch::~ProcessEndWatch()
{
    if (!m_process)
        return;
    ::SetEvent(m_cancel);
    m_thread.join();
    ::CloseHandle(m_cancel);
    ::CloseHandle(m_process);
}

std::optional<qint64> ProcessEndWatch::endedAtNs() const
{
    const qint64 at = m_endedAt;
    return at < 0 ? std::nullopt : std::optional(at);
}
