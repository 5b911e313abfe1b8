#include "ui/desktop/linux/taskbarprogresslinux.h"

#include "ui/desktop/desktoplog.h"
#include "ui/desktop/linux/desktopbus.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <utility>

namespace {
const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString Member = QStringLiteral("Update");
const QString ProgressKey = QStringLiteral("progress");
const QString VisibleKey = QStringLiteral("progress-visible");

} // namespace

TaskbarProgressLinux::TaskbarProgressLinux(const QString &appId, DesktopBus &sessionBus)
    : m_entryUri(QStringLiteral("application://") + appId + QStringLiteral(".desktop")),
      // The signal comes from the path that spells the id: /com/vantrel/AviConverter.
      m_objectPath(u'/' + QString(appId).replace(u'.', u'/')), m_bus(sessionBus)
{}

TaskbarProgressLinux::~TaskbarProgressLinux() = default;

void TaskbarProgressLinux::showProgress(const BarProgress &progress, std::function<void()> shown)
{
    // The bus is joined off the window's thread: until it is there, the progress waits, and what
    // goes then is the latest, unless the job has ended meanwhile.
    m_waiting = Waiting{progress, std::move(shown)};
    m_bus.use(this, [this](const QDBusConnection &bus) {
        if (!m_waiting)
            return;
        const Waiting waiting = *std::exchange(m_waiting, std::nullopt);
        if (send(bus, {{ProgressKey, waiting.progress.fraction()}, {VisibleKey, true}})) {
            m_showing = true;
            waiting.shown();
        }
    });
}

void TaskbarProgressLinux::hideProgress(const BarProgress &last, std::function<void()> sent)
{
    m_waiting.reset();
    // Hide only a bar we showed: instances share one entry, and another one's bar must survive. A
    // bar was shown only on a bus already joined.
    if (std::exchange(m_showing, false)) {
        const QVariantMap hidden{{ProgressKey, last.fraction()}, {VisibleKey, false}};
        m_bus.use(this, [this, hidden, sent = std::move(sent)](const QDBusConnection &bus) {
            if (send(bus, hidden))
                sent();
        });
    }
}

bool TaskbarProgressLinux::send(const QDBusConnection &bus, const QVariantMap &properties)
{
    QDBusMessage signal = QDBusMessage::createSignal(m_objectPath, Interface, Member);
    signal << m_entryUri << properties;
    if (!bus.send(signal)) {
        qCDebug(lcDesktop) << "the task bar entry's update could not be sent";
        return false;
    }
    return true;
}
