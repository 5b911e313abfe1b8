#pragma once

class QDBusConnection;

// The desktop's session bus as the window's desktop pieces use it: looked for only when one of
// them first has something to say, never at start-up, and then remembered. Without a bus the
// pieces do nothing and say nothing.
class SessionBus final
{
public:
    // Whether a session bus is expected here and could be joined.
    bool isAvailable();
    QDBusConnection connection() const;

    // The desktop's bus is named in the environment or waits at the user's standard socket.
    // Asking libdbus without either would autolaunch a fresh bus that nobody listens to, and take
    // its time.
    static bool isExpected();

private:
    enum class State { Unknown, Absent, Present } m_state = State::Unknown;
};
