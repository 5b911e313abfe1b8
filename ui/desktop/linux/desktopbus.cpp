/*
 * Joins one D-Bus bus on a worker thread and hands the connection to callers on the object's own
 * thread. The first use() either finds that no bus is expected or starts join(), which probes the
 * address, connects through Qt, subscribes the matches and queues settle(). Callers arriving
 * meanwhile wait in a list that settle() empties. Matches must be given through listen() before
 * that first use().
 */
#include "ui/desktop/linux/desktopbus.h"

#include "ui/desktop/desktoplog.h"
#include "ui/desktop/linux/busprobe.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

#include <system_error>
#include <utility>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
const char *name(DesktopBus::Kind kind)
{
    return kind == DesktopBus::Kind::Session ? "session" : "system";
}

// libdbus's own default for the system bus.
const QString SystemSocket = QStringLiteral("/run/dbus/system_bus_socket");

QString namedAddress(DesktopBus::Kind kind)
{
    return qEnvironmentVariable(kind == DesktopBus::Kind::Session ? "DBUS_SESSION_BUS_ADDRESS"
                                                                  : "DBUS_SYSTEM_BUS_ADDRESS");
}

QString sessionSocket()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtimeDir.isEmpty() ? QString() : runtimeDir + QStringLiteral("/bus");
}

} // namespace

DesktopBus::DesktopBus(Kind kind, QObject *parent) : QObject(parent), m_kind(kind) {}

DesktopBus::~DesktopBus()
{
    if (m_cancelJoining >= 0) {
        // An eventfd takes an 8-byte count, and any count above zero makes it readable, which ends
        // the probe's wait.
        const quint64 once = 1;
        if (::write(m_cancelJoining, &once, sizeof once) < 0) {
            // Nothing to do: the join then ends by its own timeout.
        }
    }
    endJoining();
}

bool DesktopBus::isExpected(Kind kind)
{
    // A variable set but empty counts as unset, so the socket decides then.
    const QString named = namedAddress(kind);
    if (!named.isEmpty())
        return named != QLatin1String(NoBusAddress);
    const QString socket = kind == Kind::Session ? sessionSocket() : SystemSocket;
    return !socket.isEmpty() && QFileInfo::exists(socket);
}

QString DesktopBus::address(Kind kind)
{
    const QString named = namedAddress(kind);
    if (!named.isEmpty())
        return named;
    const QString socket = kind == Kind::Session ? sessionSocket() : SystemSocket;
    // Commas and semicolons separate parts of a D-Bus address, so the path is escaped: "/tmp/a,b"
    // gives "unix:path=/tmp/a%2Cb". Slashes stay as they are.
    return QStringLiteral("unix:path=") + QString::fromLatin1(QUrl::toPercentEncoding(socket, "/"));
}

void DesktopBus::listen(const QString &service, const QString &path, const QString &interface,
                        const QString &member)
{
    // The joining thread gets a copy of the list, so a match added later would never be
    // subscribed.
    Q_ASSERT(m_state == State::Unknown);
    m_matches.append({service, path, interface, member});
}

void DesktopBus::use(QObject *context, std::function<void(const QDBusConnection &)> joined,
                     std::function<void()> otherwise)
{
    if (m_state == State::Unknown) {
        if (!isExpected(m_kind)) {
            qCDebug(lcDesktop) << name(m_kind) << "bus: none is expected here";
            m_state = State::Absent;
        } else if (!startJoining()) {
            // No bus this time; the next use asks again.
            if (otherwise)
                otherwise();
            return;
        }
    }
    switch (m_state) {
    case State::Joined:
        // Runs before use() returns, so the caller must be ready for its callback at once.
        joined(*m_connection);
        return;
    case State::Absent:
        if (otherwise)
            otherwise();
        return;
    // Unknown cannot get this far: the block above has changed the state or returned.
    case State::Unknown:
    case State::Joining:
        m_waiting.append({context, std::move(joined), std::move(otherwise)});
        return;
    }
}

bool DesktopBus::startJoining()
{
    // Close-on-exec: an encoder started meanwhile must not hold it.
    m_cancelJoining = ::eventfd(0, EFD_CLOEXEC);
    try {
        // The thread works on its own copies of the address, matches and descriptor. If eventfd
        // failed, the -1 passed on means a probe that cannot be cancelled.
        m_joining =
            std::thread(&DesktopBus::join, this, address(m_kind), m_matches, m_cancelJoining);
    } catch (const std::system_error &error) {
        // The system refuses a thread (a process limit, as a refused encoder meets it too).
        qCDebug(lcDesktop) << name(m_kind) << "bus: no thread to join it:" << error.what();
        endJoining();
        return false;
    }
    m_state = State::Joining;
    return true;
}

// On a thread of its own: what waits for the bus waits here.
void DesktopBus::join(const QString &address, const QList<Match> &matches, int cancel)
{
    ::pthread_setname_np(::pthread_self(), "desktop-bus");
    std::optional<QDBusConnection> joined;
    // Qt's bus thread carries every bus of the program; a silent bus is never handed to it.
    if (BusProbe::ask(address, AnswerTimeoutMs, cancel) == BusProbe::Result::Silent) {
        qCDebug(lcDesktop) << name(m_kind) << "bus at" << address << "does not answer";
    } else {
        // An Unprobed address comes here too, since libdbus may know its transport.
        QDBusConnection bus =
            m_kind == Kind::Session ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
        if (!bus.isConnected())
            qCDebug(lcDesktop) << name(m_kind) << "bus could not be joined:" << bus.lastError();
        if (bus.isConnected()) {
            // With a sender's name the bus routes only its owner's signals to us, and Qt, which
            // follows the name's owner, passes on only those.
            for (const Match &match : matches)
                bus.connect(match.service, match.path, match.interface, match.member, this,
                            SLOT(relay(QDBusMessage)));
            joined = bus;
        }
    }
    // State, connection and waiting list are touched only on the object's thread, so they need no
    // lock.
    QMetaObject::invokeMethod(
        this, [this, joined] { settle(joined); }, Qt::QueuedConnection);
}

void DesktopBus::settle(const std::optional<QDBusConnection> &connection)
{
    endJoining();
    m_connection = connection;
    m_state = connection ? State::Joined : State::Absent;
    // The state is already settled here, so a callback that calls use() again is served at once
    // instead of joining a list nobody will empty.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &user : waiting) {
        // Checked at each turn, as an earlier callback may have destroyed this context.
        if (!user.context)
            continue;
        if (connection)
            user.joined(*connection);
        else if (user.otherwise)
            user.otherwise();
    }
}

void DesktopBus::endJoining()
{
    if (m_joining.joinable())
        m_joining.join();
    // Closed only after the thread has ended, since the probe may still be waiting on it.
    if (m_cancelJoining >= 0)
        ::close(m_cancelJoining);
    m_cancelJoining = -1;
}

void DesktopBus::relay(const QDBusMessage &message)
{
    emit received(message);
}

void whenAnswered(const QDBusPendingCall &call, QObject *context,
                  std::function<void(const QDBusPendingCall &answer)> done)
{
    // As the context's child, the watcher dies with it, and done is then never called.
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)] {
                         done(*watcher);
                         // Deleted later because the watcher is still emitting the signal that
                         // runs this.
                         watcher->deleteLater();
                     });
}
