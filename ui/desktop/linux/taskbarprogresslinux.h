#pragma once

#include "ui/desktop/progresspace.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class DesktopBus;
class QDBusConnection;

// The program's entry on the desktop's task bar or dock: a running job's progress, sent as the
// session bus's com.canonical.Unity.LauncherEntry.Update signal. Without a session bus it does
// nothing and says nothing. How often it is asked is ProgressPace's.
class TaskbarProgressLinux final : public QObject, public ProgressBarOut
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskbarProgressLinux)

public:
    // appId names the desktop entry without its ".desktop"; the session bus outlives the entry.
    // The entry asks for the bus when a job first shows progress, and shows the latest progress
    // once the bus is there.
    TaskbarProgressLinux(const QString &appId, DesktopBus &sessionBus);
    ~TaskbarProgressLinux() override;

    void showProgress(const BarProgress &progress, std::function<void()> shown) override;
    // The hide is a signal as any other: the next job's first progress keeps its distance from it.
    void hideProgress(const BarProgress &last, std::function<void()> sent) override;

private:
    struct Waiting {
        BarProgress progress;
        std::function<void()> shown;
    };

    bool send(const QDBusConnection &bus, const QVariantMap &properties);

    const QString m_entryUri;
    const QString m_objectPath;
    DesktopBus &m_bus;
    // The progress that waits for the bus to be joined.
    std::optional<Waiting> m_waiting;
    // Whether the entry shows a bar of ours.
    bool m_showing = false;
};
