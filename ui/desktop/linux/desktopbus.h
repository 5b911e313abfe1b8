#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <thread>

class QDBusMessage;
class QDBusPendingCall;

// One of the desktop's buses, shared by the window's desktop pieces: the session bus (the task
// bar entry, the portal, notifications, the file manager) or the system bus (logind). It is joined
// only when a piece first has something to say, never at start-up, and never on the window's
// thread: joining waits for the bus to answer, and a bus that takes the connection but never
// answers would hold the window. Without the bus the pieces do nothing and say nothing.
class DesktopBus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopBus)

public:
    enum class Kind { Session, System };

    // A bus that has not begun to answer by then counts as absent. Daemons answer in well under
    // a millisecond; libdbus itself would wait 25 s.
    static constexpr int AnswerTimeoutMs = 2000;

    explicit DesktopBus(Kind kind, QObject *parent = nullptr);
    // Ends a join under way at once, unless the bus answered and then stopped in the middle of
    // being joined: libdbus is then waited for.
    ~DesktopBus() override;

    // What the session bus's address is set to for a process that is to run without one (see
    // settleSessionBusAtStart()): libdbus knows no such transport and fails at once, and so does
    // any program started from here.
    static constexpr char NoBusAddress[] = "disabled:";

    // Whether such a bus is expected here: named in the environment (other than NoBusAddress) or
    // waiting at its standard socket. Asking libdbus without either would autolaunch a session
    // bus that nobody listens to, and take its time.
    static bool isExpected(Kind kind);
    // Where libdbus looks for the bus: the address in the environment, else the standard socket.
    static QString address(Kind kind);

    // A signal that received() passes on once the bus is joined, sent by whoever owns the name
    // service at the time (the bus and Qt let no other sender's through). Only before the bus is
    // first used: the subscription is made while joining, off the window's thread, since making
    // one waits for Qt's bus thread.
    void listen(const QString &service, const QString &path, const QString &interface,
                const QString &member);

    // Runs joined(connection) once the bus is joined, or otherwise() when there is none: at once
    // when that is known, else on this thread when joining ends, provided context still lives.
    void use(QObject *context, std::function<void(const QDBusConnection &)> joined,
             std::function<void()> otherwise = {});

signals:
    void received(const QDBusMessage &message);

private slots:
    void relay(const QDBusMessage &message);

private:
    enum class State { Unknown, Joining, Joined, Absent };
    struct Match {
        QString service;
        QString path;
        QString interface;
        QString member;
    };
    struct Waiting {
        QPointer<QObject> context;
        std::function<void(const QDBusConnection &)> joined;
        std::function<void()> otherwise;
    };

    // False when no thread could be made for it.
    bool startJoining();
    void join(const QString &address, const QList<Match> &matches, int cancel);
    void settle(const std::optional<QDBusConnection> &connection);
    void endJoining();

    const Kind m_kind;
    State m_state = State::Unknown;
    std::optional<QDBusConnection> m_connection;
    QList<Match> m_matches;
    QList<Waiting> m_waiting;
    std::thread m_joining;
    // Readable once joining is to end early.
    int m_cancelJoining = -1;
};

// Runs done(answer) on context's thread once the call has been answered, or has failed, if context
// still lives then. Nothing waits for it.
void whenAnswered(const QDBusPendingCall &call, QObject *context,
                  std::function<void(const QDBusPendingCall &answer)> done);
