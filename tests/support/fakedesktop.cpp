/*
 * Plays the desktop's D-Bus services on a bus the test names and notes what callers ask of them.
 * Each fake has a connection of its own from FakeService, and all but ForgedNotifications put
 * themselves on the bus with publish() in their constructors. Calls reach them through the event
 * loop, so a test has to let it run, as drain() does while it waits. The portal and logind fakes
 * also follow each inhibition to its end: the portal's by Close() or by the caller leaving the
 * bus, logind's by its pipe closing.
 */
#include "support/fakedesktop.h"

#include "ui/desktop/linux/desktopbus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString SyncPath = QStringLiteral("/com/vantrel/test/sync");
// Must equal the interface named in SyncPoint's Q_CLASSINFO, or the call from drain() finds no
// such method.
const QString SyncInterface = QStringLiteral("com.vantrel.Test.Sync");

// connectToBus() hands back the existing connection for a name already in use, so each service
// needs a new name to be a separate client on the bus.
QString nextConnectionName()
{
    static int count = 0;
    return QStringLiteral("fake-desktop-service-%1").arg(++count);
}

// Answers Sync() in turn with the service's other calls: each connection's are taken in order.
class SyncPoint final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vantrel.Test.Sync")

public:
    using QObject::QObject;

public slots:
    Q_SCRIPTABLE void Sync() {}
};

// Sends the same signal the given number of times. NotificationClosed carries the id and a reason
// number, and text is then ignored; any other member carries the id and text.
void sendNotificationSignal(const QDBusConnection &bus, const QString &member, uint id,
                            const QString &text, int times)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), member);
    signal << id;
    if (member == u"NotificationClosed")
        signal << uint(2); // dismissed by the user
    else
        signal << text;
    for (int i = 0; i < times; ++i)
        bus.send(signal);
}

// The object at a portal request's handle.
class PortalRequest final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    PortalRequest(std::function<void()> closed, QObject *parent)
        : QObject(parent), m_closed(std::move(closed))
    {}

public slots:
    // The callback takes this object off the bus in the middle of its own call. It is not deleted
    // there: its parent keeps it.
    Q_SCRIPTABLE void Close() { m_closed(); }

private:
    std::function<void()> m_closed;
};
} // namespace

// settled ends the wait on either answer, and joined tells which it was. The result is false both
// for a refusal and when no answer comes in time.
bool joinBus(DesktopBus &bus, int timeoutMs)
{
    QObject context;
    bool settled = false;
    bool joined = false;
    bus.use(
        &context, [&](const QDBusConnection &) { settled = joined = true; },
        [&] { settled = true; });
    return QTest::qWaitFor([&] { return settled; }, timeoutMs) && joined;
}

// Both ends of a pipe share one inode number, so holding either end counts. For inode 4242 the
// link sought reads "pipe:[4242]". A process that is gone has no folder to list, which gives
// false.
bool holdsPipe(qint64 pid, quint64 inode)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    const QByteArray target = "pipe:[" + QByteArray::number(inode) + ']';
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // Read as the kernel wrote it: "pipe:[N]" names no file.
        char link[64] = {};
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        const ssize_t length = ::readlink(path.constData(), link, sizeof link - 1);
        if (length > 0 && QByteArray(link, length) == target)
            return true;
    }
    return false;
}

FakeService::FakeService(const QString &busAddress, const QString &service)
    : m_service(service), m_bus(QDBusConnection::connectToBus(busAddress, nextConnectionName()))
{}

FakeService::~FakeService()
{
    QDBusConnection::disconnectFromBus(m_bus.name());
}

// The objects are registered before the service name, so a caller that sees the name appear finds
// them ready. The chain stops at the first step that fails and leaves m_published false.
void FakeService::publish(const QString &path)
{
    m_syncPoint = new SyncPoint(this);
    m_published =
        m_bus.isConnected() &&
        m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots) &&
        m_bus.registerObject(SyncPath, m_syncPoint, QDBusConnection::ExportScriptableSlots) &&
        m_bus.registerService(m_service);
}

// The call has to go out on the caller's own connection: only there does it queue behind what the
// caller sent before, so its answer shows that those calls have been handled. The wait keeps the
// event loop running, since the fake may have to answer from this same thread.
bool FakeService::drain(const QDBusConnection &caller, int timeoutMs) const
{
    const QDBusPendingCall call = caller.asyncCall(
        QDBusMessage::createMethodCall(m_service, SyncPath, SyncInterface, QStringLiteral("Sync")));
    return QTest::qWaitFor([&] { return call.isFinished(); }, timeoutMs) && !call.isError();
}

bool FakeService::flush()
{
    // The bus daemon answers this itself, once it has taken everything sent before.
    const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    return reply.type() == QDBusMessage::ReplyMessage;
}

FakePortal::FakePortal(const QString &busAddress)
    : FakeService(busAddress, QStringLiteral("org.freedesktop.portal.Desktop"))
{
    publish(QStringLiteral("/org/freedesktop/portal/desktop"));
}

// An inhibition holds as long as its end is empty. Refused ones are in the list too, but they are
// entered with their end already set.
int FakePortal::held() const
{
    return int(
        std::count_if(m_inhibitions.cbegin(), m_inhibitions.cend(),
                      [](const Inhibition &inhibition) { return inhibition.end.isEmpty(); }));
}

// For the caller ":1.42" the first request gets a handle ending in "request/1_42/inhibit1". The
// number comes from the length of the list, which includes refused requests, so after one refusal
// the next handle ends in "inhibit2".
QDBusObjectPath FakePortal::Inhibit(const QString &window, uint flags, const QVariantMap &options)
{
    const QString sender = message().service();
    if (!m_refusal.isEmpty()) {
        m_inhibitions.append({sender, window, flags, options, {}, QStringLiteral("refused")});
        // The error reply marks the call as answered, so the empty path returned below is not
        // sent.
        sendErrorReply(m_refusal, QStringLiteral("Not allowed"));
        return {};
    }
    // As the portal names its requests: the caller's unique name without ':', '.' as '_'.
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/inhibit%2")
                               .arg(sender.mid(1).replace(u'.', u'_'))
                               .arg(m_inhibitions.size() + 1);
    m_inhibitions.append({sender, window, flags, options, handle, {}});
    bus().registerObject(
        handle, new PortalRequest([this, handle] { end(handle, QStringLiteral("closed")); }, this),
        QDBusConnection::ExportScriptableSlots);
    // The portal ends the inhibitions of a program that leaves the bus.
    auto *watcher =
        new QDBusServiceWatcher(sender, bus(), QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &FakePortal::senderLeft);
    return QDBusObjectPath(handle);
}

// The first end stays: an inhibition noted as "closed" is not changed to "left the bus" when its
// caller goes later.
void FakePortal::end(const QString &handle, const QString &how)
{
    for (Inhibition &inhibition : m_inhibitions)
        if (inhibition.handle == handle && inhibition.end.isEmpty())
            inhibition.end = how;
    bus().unregisterObject(handle);
}

// Each granted request has its own watcher, so a caller with two inhibitions brings two calls
// here; the first ends both and the second finds nothing open.
void FakePortal::senderLeft(const QString &sender)
{
    // end() changes entries in place and neither adds nor removes any, so the loop can go on over
    // the same list.
    for (const Inhibition &inhibition : std::as_const(m_inhibitions))
        if (inhibition.sender == sender && inhibition.end.isEmpty())
            end(inhibition.handle, QStringLiteral("left the bus"));
}

FakeLogind::FakeLogind(const QString &busAddress)
    : FakeService(busAddress, QStringLiteral("org.freedesktop.login1"))
{
    publish(QStringLiteral("/org/freedesktop/login1"));
}

// The read ends stay open until here, even for inhibitions that have ended, so no descriptor
// number is reused while the fake is in use.
FakeLogind::~FakeLogind()
{
    for (int fd : std::as_const(m_readEnds))
        ::close(fd);
}

int FakeLogind::held() const
{
    return int(std::count_if(m_inhibitions.cbegin(), m_inhibitions.cend(),
                             [](const Inhibition &inhibition) { return !inhibition.released; }));
}

// The inhibition is the write end of a pipe, and it lasts while anyone holds a copy. The fake
// keeps the read end and notes the release when that reaches its end; if it kept its own write end
// open, this would never happen.
QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString &what, const QString &who,
                                            const QString &why, const QString &mode)
{
    int ends[2];
    // With a refusal set, no pipe is made, so this path has no descriptors to close. The request
    // is noted with inode 0 and as released, which keeps it out of held().
    if (!m_refusal.isEmpty() || ::pipe2(ends, O_CLOEXEC) != 0) {
        m_inhibitions.append({message().service(), what, who, why, mode, 0, true});
        sendErrorReply(m_refusal.isEmpty() ? QStringLiteral("org.freedesktop.DBus.Error.Failed")
                                           : m_refusal,
                       QStringLiteral("Not allowed"));
        return {};
    }
    struct stat pipe {
    };
    ::fstat(ends[0], &pipe);
    // The notifier below keeps the index, not a reference, because a later append may move the
    // entries.
    const qsizetype index = m_inhibitions.size();
    // The inode number is what holdsPipe() needs to find a copy of the pipe in another process.
    m_inhibitions.append({message().service(), what, who, why, mode, quint64(pipe.st_ino), false});
    m_readEnds.append(ends[0]);
    // The write end closes everywhere only when the inhibition ends: the reader then sees its end.
    auto *end = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(end, &QSocketNotifier::activated, this, [this, end, index, fd = ends[0]] {
        char byte;
        // A byte read means someone wrote to the pipe, not that it closed; only at the end does
        // read() give 0.
        if (::read(fd, &byte, 1) > 0)
            return;
        // A pipe at its end stays readable, so the notifier would fire again and again if left on.
        end->setEnabled(false);
        m_inhibitions[index].released = true;
    });
    // The reply carries a copy of the write end; ours goes at once.
    const QDBusUnixFileDescriptor writeEnd(ends[1]);
    ::close(ends[1]);
    return writeEnd;
}

FakeNotifications::FakeNotifications(const QString &busAddress)
    : FakeService(busAddress, QStringLiteral("org.freedesktop.Notifications"))
{
    publish(QStringLiteral("/org/freedesktop/Notifications"));
}

// With m_lastId at 4, a new notification gets 5; one that replaces 3 gets 3 and leaves m_lastId
// alone. A replacement is added to the list as an entry of its own, so the list holds every call
// and not what would be on screen.
uint FakeNotifications::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                               const QString &summary, const QString &body,
                               const QStringList &actions, const QVariantMap &hints,
                               int expireTimeout)
{
    // A notification that replaces another keeps its id.
    const uint id = replacesId != 0 ? replacesId : ++m_lastId;
    m_notifications.append(
        {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

QStringList FakeNotifications::GetCapabilities()
{
    ++m_capabilityQuestions;
    return m_capabilities;
}

// Qt sends the return value as the first part of the reply and the reference parameters after it
// in their order: name, vendor, version, protocol version.
QString FakeNotifications::GetServerInformation(QString &vendor, QString &version,
                                                QString &protocolVersion)
{
    vendor = QStringLiteral("Vantrel tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("fake notifications");
}

// Sends the signal for whatever id it is given, even one never handed out, and leaves the noted
// notifications as they are.
void FakeNotifications::CloseNotification(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"));
    signal << id << uint(3); // closed by a call to CloseNotification
    bus().send(signal);
}

// The token goes first, so the receiver already has it when the action arrives and can use it to
// raise its window.
void FakeNotifications::invoke(uint id, const QString &action, const QString &activationToken)
{
    send(QStringLiteral("ActivationToken"), id, activationToken);
    send(QStringLiteral("ActionInvoked"), id, action);
}

void FakeNotifications::send(const QString &member, uint id, const QString &text, int times)
{
    sendNotificationSignal(bus(), member, id, text, times);
}

// Never calls publish(), so its signals look like the service's in path, interface and member but
// come from a connection that does not own the service name.
ForgedNotifications::ForgedNotifications(const QString &busAddress)
    : FakeService(busAddress, QStringLiteral("org.freedesktop.Notifications"))
{}

void ForgedNotifications::send(const QString &member, uint id, const QString &text, int times)
{
    sendNotificationSignal(bus(), member, id, text, times);
}

FakeFileManager::FakeFileManager(const QString &busAddress)
    : FakeService(busAddress, QStringLiteral("org.freedesktop.FileManager1"))
{
    publish(QStringLiteral("/org/freedesktop/FileManager1"));
}

// Opens nothing: both methods only note the call, in one list that keeps their order and tells
// them apart by name.
void FakeFileManager::ShowItems(const QStringList &uris, const QString &startupId)
{
    m_shown.append({QStringLiteral("ShowItems"), uris, startupId});
}

void FakeFileManager::ShowFolders(const QStringList &uris, const QString &startupId)
{
    m_shown.append({QStringLiteral("ShowFolders"), uris, startupId});
}

#include "fakedesktop.moc"
