/*
 * Tries a power request first and the thread's execution state when that fails; hold() begins with
 * release(), so at most one is in force.
 */
#include "ui/desktop/windows/sleepholdwindows.h"

#include "ui/desktop/desktoplog.h"

#include <utility>

SleepHoldWindows::~SleepHoldWindows()
{
    release();
}

void SleepHoldWindows::hold(const QString &reason)
{
    release();
    std::unique_ptr<PowerCalls::Request> request = m_calls.createRequest(reason);
    if (request && request->setSystemRequired()) {
        m_request = std::move(request);
        return;
    }
    request.reset();
    qCDebug(lcDesktop) << "no power request: the window's thread keeps the machine awake";
    m_threadStateSet = m_calls.setThreadExecutionState(true);
    if (!m_threadStateSet)
        qCDebug(lcDesktop) << "nothing keeps the machine awake";
}

void SleepHoldWindows::release()
{
    if (m_request) {
        m_request->clearSystemRequired();
        m_request.reset();
    }
    // The flag is cleared as it is read, so a second release() leaves the thread's state alone.
    if (std::exchange(m_threadStateSet, false))
        m_calls.setThreadExecutionState(false);
}
