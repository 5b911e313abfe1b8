#include "ui/desktop/launcherentry.h"

#include "ui/desktop/desktopbus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString Member = QStringLiteral("Update");
const QString ProgressKey = QStringLiteral("progress");
const QString VisibleKey = QStringLiteral("progress-visible");

class DesktopAttention final : public LauncherEntry::Attention
{
public:
    void request(QWidget *window) override { QApplication::alert(window); }
};
} // namespace

LauncherEntry::LauncherEntry(const QString &appId, QWidget *window, DesktopBus &sessionBus,
                             Attention *attention)
    : m_entryUri(QStringLiteral("application://") + appId + QStringLiteral(".desktop")),
      // The signal comes from the path that spells the id: /com/vantrel/AviConverter.
      m_objectPath(u'/' + QString(appId).replace(u'.', u'/')), m_window(window),
      m_ownAttention(attention ? nullptr : std::make_unique<DesktopAttention>()),
      m_attention(attention ? *attention : *m_ownAttention), m_bus(sessionBus),
      m_trailing(new QTimer(this))
{
    m_trailing->setSingleShot(true);
    // A coarse timer may fire early and find the 250 ms not yet over.
    m_trailing->setTimerType(Qt::PreciseTimer);
    connect(m_trailing, &QTimer::timeout, this, &LauncherEntry::sendProgress);
}

LauncherEntry::~LauncherEntry() = default;

void LauncherEntry::showProgress(qint64 position, qint64 duration)
{
    if (duration <= 0)
        return;
    m_latest = std::clamp(double(position) / double(duration), 0.0, 1.0);
    // A send that is already waiting takes the latest progress when its time comes.
    if (!m_trailing->isActive())
        sendProgress();
}

void LauncherEntry::sendProgress()
{
    // A bar that has not moved is not sent again.
    if (!m_latest || m_latest == m_shown)
        return;
    const qint64 wait = m_sinceSend.isValid() ? MinimumGapMs - m_sinceSend.elapsed() : 0;
    if (wait > 0) {
        m_trailing->start(int(wait));
        return;
    }
    if (send({{ProgressKey, *m_latest}, {VisibleKey, true}}))
        m_shown = m_latest;
}

void LauncherEntry::showJobEnded()
{
    m_trailing->stop();
    // Hide only a bar we showed: instances share one entry, and another one's bar must survive.
    if (m_shown)
        send({{ProgressKey, *m_latest}, {VisibleKey, false}});
    m_shown.reset();
    m_latest.reset();
    // A closed window wants no attention: the program is on its way out.
    if (m_window->isVisible() && !m_window->isActiveWindow())
        m_attention.request(m_window);
}

bool LauncherEntry::send(const QVariantMap &properties)
{
    const std::optional<QDBusConnection> bus = m_bus.connection();
    if (!bus) {
        // Joined off the window's thread; the latest progress goes once the bus is there.
        if (!m_waitingForBus) {
            m_waitingForBus = true;
            const auto joined = [this](const QDBusConnection &) {
                m_waitingForBus = false;
                sendProgress();
            };
            m_bus.use(this, joined, [this] { m_waitingForBus = false; });
        }
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(m_objectPath, Interface, Member);
    signal << m_entryUri << properties;
    if (!bus->send(signal))
        return false;
    m_sinceSend.start();
    return true;
}
