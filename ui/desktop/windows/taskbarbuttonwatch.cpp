#include "ui/desktop/windows/taskbarbuttonwatch.h"

#include "ui/desktop/desktoplog.h"

#include <QCoreApplication>

#include <windows.h>

#include <utility>

TaskbarButtonWatch::TaskbarButtonWatch(std::function<void(WId)> buttonCreated)
    : m_buttonCreated(std::move(buttonCreated)),
      m_message(::RegisterWindowMessageW(L"TaskbarButtonCreated"))
{
    // Explorer runs at the user's level: a program started elevated would never hear it otherwise.
    if (m_message && !::ChangeWindowMessageFilter(m_message, MSGFLT_ADD))
        qCDebug(lcDesktop) << "the task bar's message stays filtered:" << ::GetLastError();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TaskbarButtonWatch::~TaskbarButtonWatch() = default;

bool TaskbarButtonWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_message || eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message != m_message)
        return false;
    // Qt shows a posted message to the filters twice, as its event loop takes it from the queue
    // and again in the window procedure, and a sent one once: one pass from the event loop, after
    // both, takes each window once.
    const auto window = reinterpret_cast<WId>(msg->hwnd);
    if (m_made.contains(window))
        return false;
    if (m_made.isEmpty())
        QMetaObject::invokeMethod(this, &TaskbarButtonWatch::passOn, Qt::QueuedConnection);
    m_made.append(window);
    return false;
}

void TaskbarButtonWatch::passOn()
{
    const QList<WId> made = std::exchange(m_made, {});
    for (const WId window : made)
        m_buttonCreated(window);
}
