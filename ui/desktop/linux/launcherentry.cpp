#include "ui/desktop/linux/launcherentry.h"

#include "ui/desktop/desktoplog.h"
#include "ui/desktop/linux/desktopbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <algorithm>

namespace {
const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString Member = QStringLiteral("Update");
const QString ProgressKey = QStringLiteral("progress");
const QString VisibleKey = QStringLiteral("progress-visible");

} // namespace

LauncherEntry::LauncherEntry(const QString &appId, DesktopBus &sessionBus)
    : m_entryUri(QStringLiteral("application://") + appId + QStringLiteral(".desktop")),
      // The signal comes from the path that spells the id: /com/vantrel/AviConverter.
      m_objectPath(u'/' + QString(appId).replace(u'.', u'/')), m_bus(sessionBus),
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
    // The bus is joined off the window's thread: until it is there, the progress waits, and what
    // goes then is the latest, unless the job has ended meanwhile.
    m_bus.use(this, [this](const QDBusConnection &bus) {
        if (m_latest && m_latest != m_shown &&
            send(bus, {{ProgressKey, *m_latest}, {VisibleKey, true}}))
            m_shown = m_latest;
    });
}

void LauncherEntry::showJobEnded()
{
    m_trailing->stop();
    // Hide only a bar we showed: instances share one entry, and another one's bar must survive. A
    // bar was shown only on a bus already joined.
    if (m_shown) {
        const QVariantMap hidden{{ProgressKey, *m_latest}, {VisibleKey, false}};
        m_bus.use(this, [this, hidden](const QDBusConnection &bus) { send(bus, hidden); });
    }
    m_shown.reset();
    m_latest.reset();
}

bool LauncherEntry::send(const QDBusConnection &bus, const QVariantMap &properties)
{
    QDBusMessage signal = QDBusMessage::createSignal(m_objectPath, Interface, Member);
    signal << m_entryUri << properties;
    if (!bus.send(signal)) {
        qCDebug(lcDesktop) << "the task bar entry's update could not be sent";
        return false;
    }
    m_sinceSend.start();
    return true;
}
