/*
 * Keeps the machine from suspending, through the desktop portal or, where there is no session bus
 * or the portal fails without refusing, through logind. hold() starts a chain of calls that block
 * nothing, and what it gains is kept as a portal request handle or a logind file descriptor. The
 * steps carry the number hold() drew from m_request, so that an answer arriving after release() is
 * undone instead of kept.
 */
#include "ui/desktop/linux/sleepholdlinux.h"

#include "buildconfig.h"

#include "ui/desktop/desktoplog.h"
#include "ui/desktop/linux/desktopbus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The portal's flag for suspending; logout, switching user and idling stay allowed.
constexpr uint PortalSuspend = 4;

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString Who = QStringLiteral(VANTREL_PRODUCT_NAME);
} // namespace

SleepHoldLinux::SleepHoldLinux(DesktopBus &sessionBus, DesktopBus &systemBus)
    : m_sessionBus(sessionBus), m_systemBus(systemBus)
{}

SleepHoldLinux::~SleepHoldLinux()
{
    release();
}

void SleepHoldLinux::hold(const QString &reason)
{
    // The earlier hold goes first, since only one handle and one descriptor are remembered. With
    // m_request at 4, release() makes it 5 and this hold gets 6, so late answers to the earlier
    // one carry an old number.
    release();
    const quint64 request = ++m_request;
    m_reason = reason;
    m_sessionBus.use(
        this, [this, request](const QDBusConnection &bus) { askPortal(request, bus); },
        [this, request] { askLogind(request); });
}

void SleepHoldLinux::askPortal(quint64 request, const QDBusConnection &bus)
{
    if (!wanted(request))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface,
                                                       QStringLiteral("Inhibit"));
    call << QString() << PortalSuspend << QVariantMap{{QStringLiteral("reason"), m_reason}};
    whenAnswered(bus.asyncCall(call), this, [this, request, bus](const QDBusPendingCall &answer) {
        const QDBusPendingReply<QDBusObjectPath> reply = answer;
        if (reply.isError()) {
            // A portal that says no has the last word; without a portal, logind is asked.
            qCDebug(lcDesktop) << "the portal keeps no sleep away:" << reply.error();
            if (!isRefusal(reply.error()))
                askLogind(request);
            return;
        }
        if (!wanted(request)) {
            // release() ran before this handle was known and could not close it; left open, the
            // request would go on blocking sleep.
            closePortalRequest(bus, reply.value().path());
            return;
        }
        m_portalBus = bus;
        m_portalHandle = reply.value().path();
    });
}

bool SleepHoldLinux::isRefusal(const QDBusError &error)
{
    // The portal's own error name has no QDBusError type, so it is compared as text. An absent
    // portal gives ServiceUnknown, which is no refusal.
    return error.type() == QDBusError::AccessDenied ||
           error.name() == u"org.freedesktop.portal.Error.NotAllowed";
}

void SleepHoldLinux::askLogind(quint64 request)
{
    if (!wanted(request))
        return;
    m_systemBus.use(this, [this, request](const QDBusConnection &bus) {
        // Joining the system bus takes time, and the hold may have been released since the check
        // above.
        if (!wanted(request))
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            LogindService, LogindPath, LogindInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep") << Who << m_reason << QStringLiteral("block");
        whenAnswered(bus.asyncCall(call), this, [this, request](const QDBusPendingCall &answer) {
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = answer;
            if (reply.isError() || !reply.value().isValid()) {
                qCDebug(lcDesktop) << "logind keeps no sleep away:" << reply.error();
                return;
            }
            // Our own copy, close-on-exec whatever the reply's was; the reply's goes with it.
            const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
            if (fd < 0)
                return;
            if (!wanted(request)) {
                ::close(fd);
                return;
            }
            m_logindFd = fd;
        });
    });
}

void SleepHoldLinux::release()
{
    // Moved on even when nothing is held, because a call may still be under way.
    ++m_request;
    if (m_portalBus) {
        closePortalRequest(*m_portalBus, m_portalHandle);
        m_portalBus.reset();
        m_portalHandle.clear();
    }
    // Logind's lock lasts until every copy of its descriptor is closed. Zero is a valid
    // descriptor, so -1 stands for none.
    if (m_logindFd >= 0)
        ::close(m_logindFd);
    m_logindFd = -1;
}

void SleepHoldLinux::closePortalRequest(const QDBusConnection &bus, const QString &handle)
{
    // Nothing waits for the answer: the request is gone either way.
    bus.send(QDBusMessage::createMethodCall(PortalService, handle, RequestInterface,
                                            QStringLiteral("Close")));
}
