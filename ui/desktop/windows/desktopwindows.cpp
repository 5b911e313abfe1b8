#include "ui/desktop/windows/desktopwindows.h"

#include "buildconfig.h"
#include "ui/desktop/desktoplog.h"
#include "ui/desktop/windows/systemcalls.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <windows.h>

#include <shobjidl.h>

#include <utility>

void JobOnDesktop::prepareProcess()
{
    // Before any window exists: Windows takes the id of a window's process when it makes the
    // window's task-bar button. The installer's Start-menu shortcut carries the same id, so the
    // running program's button is that shortcut's, with its name and icon, pinned or not.
    const HRESULT result = ::SetCurrentProcessExplicitAppUserModelID(L"" VANTREL_APP_ID);
    if (FAILED(result))
        qCDebug(lcDesktop) << "the program's AppUserModelID was refused:" << Qt::hex
                           << ulong(result);
}

JobOnDesktop *JobOnDesktop::create(const QString &, QWidget *window)
{
    return DesktopWindows::create(window, DesktopWindows::systemCalls());
}

JobOnDesktop *DesktopWindows::create(QWidget *window, Calls calls)
{
    return new DesktopPolicy(std::make_unique<DesktopWindows>(window, std::move(calls)), window);
}

DesktopWindows::Calls DesktopWindows::systemCalls()
{
    return {std::make_unique<SystemTaskbar>(), std::make_unique<SystemPower>(),
            std::make_unique<SystemTray>()};
}

DesktopWindows::DesktopWindows(QWidget *window, Calls calls)
    : m_calls(std::move(calls)),
      m_taskbar(*m_calls.taskbar,
                [window = QPointer<QWidget>(window)] {
                    // Asked, not made: a window not shown yet has no button to show anything on.
                    return window ? window->window()->internalWinId() : WId(0);
                }),
      m_buttonWatch([this](WId button) {
          if (m_taskbar.buttonCreated(button))
              emit progressLost();
      }),
      m_sleep(*m_calls.power), m_notice(*m_calls.tray)
{
    connect(&m_notice, &EndingNoticeWindows::windowWanted, this, &DesktopSeam::announcementClicked);
    // The user is back with the program: the announcement of what happened meanwhile is done.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    m_notice.withdraw();
            });
}

DesktopWindows::~DesktopWindows() = default;

void DesktopWindows::showProgress(const BarProgress &progress, std::function<void()> shown)
{
    m_taskbar.showProgress(progress, std::move(shown));
}

void DesktopWindows::hideProgress(const BarProgress &last, std::function<void()> sent)
{
    m_taskbar.hideProgress(last, std::move(sent));
}

void DesktopWindows::holdSleep(const QString &reason)
{
    m_sleep.hold(reason);
}

void DesktopWindows::releaseSleep()
{
    m_sleep.release();
}

void DesktopWindows::announce(const EndingAnnouncement &announcement)
{
    m_notice.announce(announcement);
}

void DesktopWindows::withdrawAnnouncement()
{
    m_notice.withdraw();
}
