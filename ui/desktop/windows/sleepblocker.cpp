/*
 * Holds either a power request or the thread's execution state, never both, and each new job first
 * lets go of the last one's.
 */
#include "ui/desktop/windows/sleepblocker.h"

#include "ui/desktop/desktoplog.h"
#include "ui/desktop/desktoptext.h"

#include <utility>

SleepBlocker::~SleepBlocker()
{
    release();
}

void SleepBlocker::keepAwake(const QString &inputName)
{
    release();
    const QString reason = QStringLiteral("Converting ") + DesktopText::isolated(inputName);
    std::unique_ptr<PowerCalls::Request> request = m_calls.createRequest(reason);
    if (request && request->setSystemRequired()) {
        m_request = std::move(request);
        return;
    }
    // A request that was made but could not be set is closed before the fallback.
    request.reset();
    qCDebug(lcDesktop) << "no power request: the window's thread keeps the machine awake";
    m_threadStateSet = m_calls.setThreadExecutionState(true);
    if (!m_threadStateSet)
        qCDebug(lcDesktop) << "nothing keeps the machine awake";
}

void SleepBlocker::release()
{
    // Kept only once it was set, so each clear answers a successful set.
    if (m_request) {
        m_request->clearSystemRequired();
        m_request.reset();
    }
    if (std::exchange(m_threadStateSet, false))
        m_calls.setThreadExecutionState(false);
}
