#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QtGui/qwindowdefs.h>

#include <functional>

// Hears the message the task bar sends a window when it makes the window's button, the first time
// or anew after Explorer has restarted (registered as "TaskbarButtonCreated"), and passes on the
// window it came to, once per message, from the event loop. The message goes on to Qt as any
// other.
class TaskbarButtonWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskbarButtonWatch)

public:
    // Watches from now on the window's thread, where the application lives, until it goes.
    explicit TaskbarButtonWatch(std::function<void(WId)> buttonCreated);
    ~TaskbarButtonWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void passOn();

    const std::function<void(WId)> m_buttonCreated;
    const unsigned m_message;
    // The windows whose buttons were made since the event loop last passed them on.
    QList<WId> m_made;
};
