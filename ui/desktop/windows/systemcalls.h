#pragma once

#include "ui/desktop/windows/endingnoticewindows.h"
#include "ui/desktop/windows/sleepholdwindows.h"
#include "ui/desktop/windows/taskbarprogresswindows.h"

#include <memory>

class QSystemTrayIcon;
struct ITaskbarList3;

// The system's side of the desktop's calls: Windows itself, asked only once a job needs it.

// The task bar through ITaskbarList3, made on the window's thread at the first call.
class SystemTaskbar final : public TaskbarCalls
{
    Q_DISABLE_COPY_MOVE(SystemTaskbar)

public:
    SystemTaskbar();
    ~SystemTaskbar() override;

    bool setProgressState(WId window, State state) override;
    bool setProgressValue(WId window, quint64 completed, quint64 total) override;

private:
    ITaskbarList3 *taskbar();

    struct Com;
    std::unique_ptr<Com> m_com;
};

// Power requests, and the calling thread's execution state.
class SystemPower final : public PowerCalls
{
public:
    std::unique_ptr<Request> createRequest(const QString &reason) override;
    bool setThreadExecutionState(bool systemRequired) override;
};

// The notification area through QSystemTrayIcon, made at the first announcement, with the
// application's icon and name.
class SystemTray final : public TrayCalls
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemTray)

public:
    SystemTray();
    ~SystemTray() override;

    void showIcon() override;
    void hideIcon() override;
    void showMessage(const QString &title, const QString &body, Kind kind) override;

private:
    QSystemTrayIcon *m_icon = nullptr;
};
