#include "ui/desktop/windows/systemcalls.h"

#include "ui/desktop/desktoplog.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <string>
#include <utility>

namespace {
// Releases a COM interface when it goes.
struct ComRelease {
    void operator()(IUnknown *object) const { object->Release(); }
};

// Closes a kernel handle when it goes.
struct HandleClose {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

QString systemError(DWORD code)
{
    return QStringLiteral("error %1").arg(code);
}
} // namespace

// The window's thread is in Qt's single-threaded apartment already (the platform plugin joins one
// for drag and drop); joining it here as well only counts up, and keeps the task bar working
// should that change. The task bar object is released before the apartment is left.
struct SystemTaskbar::Com {
    HRESULT joined = E_FAIL;
    std::unique_ptr<ITaskbarList3, ComRelease> taskbar;
    bool tried = false;

    ~Com()
    {
        taskbar.reset();
        if (SUCCEEDED(joined))
            ::CoUninitialize();
    }
};

SystemTaskbar::SystemTaskbar() : m_com(std::make_unique<Com>()) {}

SystemTaskbar::~SystemTaskbar() = default;

ITaskbarList3 *SystemTaskbar::taskbar()
{
    // Without a task bar (a shell that has none) the first call finds out, and the rest are
    // spared.
    if (std::exchange(m_com->tried, true))
        return m_com->taskbar.get();
    m_com->joined = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskbarList3 *made = nullptr;
    HRESULT result = ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ITaskbarList3, reinterpret_cast<void **>(&made));
    if (SUCCEEDED(result)) {
        m_com->taskbar.reset(made);
        result = made->HrInit();
    }
    if (FAILED(result)) {
        qCDebug(lcDesktop) << "no task bar:" << systemError(DWORD(result));
        m_com->taskbar.reset();
    }
    return m_com->taskbar.get();
}

bool SystemTaskbar::setProgressState(WId window, State state)
{
    ITaskbarList3 *list = taskbar();
    return list && SUCCEEDED(list->SetProgressState(reinterpret_cast<HWND>(window),
                                                    state == State::Normal ? TBPF_NORMAL
                                                                           : TBPF_NOPROGRESS));
}

bool SystemTaskbar::setProgressValue(WId window, quint64 completed, quint64 total)
{
    ITaskbarList3 *list = taskbar();
    return list &&
           SUCCEEDED(list->SetProgressValue(reinterpret_cast<HWND>(window), completed, total));
}

namespace {
class SystemPowerRequest final : public PowerCalls::Request
{
public:
    explicit SystemPowerRequest(HANDLE request) : m_request(request) {}

    bool setSystemRequired() override { return call(::PowerSetRequest, "set"); }
    bool clearSystemRequired() override { return call(::PowerClearRequest, "cleared"); }

private:
    bool call(BOOL(WINAPI *function)(HANDLE, POWER_REQUEST_TYPE), const char *what)
    {
        if (function(m_request.get(), PowerRequestSystemRequired))
            return true;
        qCDebug(lcDesktop) << "the power request was not" << what << systemError(::GetLastError());
        return false;
    }

    std::unique_ptr<void, HandleClose> m_request;
};
} // namespace

std::unique_ptr<PowerCalls::Request> SystemPower::createRequest(const QString &reason)
{
    // Windows keeps its own copy of the reason.
    std::wstring text = reason.toStdWString();
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = text.data();
    const HANDLE request = ::PowerCreateRequest(&context);
    if (request == INVALID_HANDLE_VALUE || !request) {
        qCDebug(lcDesktop) << "no power request:" << systemError(::GetLastError());
        return {};
    }
    return std::make_unique<SystemPowerRequest>(request);
}

bool SystemPower::setThreadExecutionState(bool systemRequired)
{
    const EXECUTION_STATE flags =
        systemRequired ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : EXECUTION_STATE(ES_CONTINUOUS);
    return ::SetThreadExecutionState(flags) != 0;
}

SystemTray::SystemTray() = default;

SystemTray::~SystemTray() = default;

void SystemTray::showIcon()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        // An icon without a picture is not shown at all: a program that set none shows the
        // style's.
        QIcon picture = QApplication::windowIcon();
        if (picture.isNull())
            picture = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        m_icon->setIcon(picture);
        m_icon->setToolTip(QApplication::applicationDisplayName());
        connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayCalls::messageClicked);
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        emit iconClicked();
                });
    }
    m_icon->show();
}

void SystemTray::hideIcon()
{
    if (m_icon)
        m_icon->hide();
}

void SystemTray::showMessage(const QString &title, const QString &body, Kind kind)
{
    if (m_icon)
        m_icon->showMessage(title, body,
                            kind == Kind::Complete ? QSystemTrayIcon::Information
                                                   : QSystemTrayIcon::Critical);
}
