#include "ui/desktop/windows/windowsdesktop.h"

#include "buildconfig.h"
#include "ui/desktop/desktoplog.h"
#include "ui/desktop/windows/systemcalls.h"

#include <QFileInfo>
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
    return new WindowsDesktop(window, WindowsDesktop::systemCalls());
}

WindowsDesktop::Calls WindowsDesktop::systemCalls()
{
    return {std::make_unique<SystemTaskbar>(), std::make_unique<SystemPower>(),
            std::make_unique<SystemTray>()};
}

WindowsDesktop::WindowsDesktop(QWidget *window, Calls calls)
    : JobOnDesktop(window), m_calls(std::move(calls)),
      m_taskbar(*m_calls.taskbar,
                [window = QPointer<QWidget>(window)] {
                    // Asked, not made: a window not shown yet has no button to show anything on.
                    return window ? window->window()->internalWinId() : WId(0);
                }),
      m_buttonWatch([this](WId button) { m_taskbar.buttonCreated(button); }),
      m_sleep(*m_calls.power), m_balloon(*m_calls.tray)
{
    connect(&m_balloon, &EndingBalloon::windowWanted, this, &JobOnDesktop::windowWanted);
    // The user is back with the program: the announcement of what happened meanwhile is done.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    m_balloon.withdraw();
            });
}

WindowsDesktop::~WindowsDesktop() = default;

void WindowsDesktop::encoderStarted(const QString &inputPath)
{
    m_inputPath = inputPath;
    m_balloon.withdraw();
    m_sleep.keepAwake(QFileInfo(inputPath).fileName());
}

void WindowsDesktop::showProgress(qint64 position, qint64 duration)
{
    m_taskbar.showProgress(position, duration);
}

void WindowsDesktop::jobEnded(const Ending &ending)
{
    m_sleep.release();
    m_taskbar.showJobEnded();
    if (ending.unseen) {
        emit attentionWanted();
        m_balloon.announce(ending.report, m_inputPath, ending.outputPath);
    }
    m_inputPath.clear();
}
