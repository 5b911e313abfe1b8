#pragma once

#include "support/privatebus.h"

#include <QString>
#include <QTemporaryDir>

// The desktop's two buses as a test's own, for this process and the programs it starts: a private
// session bus, and a private system bus or, where the test has no use for one, an address where
// nothing listens, so that the machine's own logind stays out of the test's jobs. Started before
// anything in the process asks for a bus.
class TestBuses final
{
    Q_DISABLE_COPY_MOVE(TestBuses)

public:
    enum class System { Private, None };

    TestBuses() = default;

    // Starts the daemons and names them in this process's environment; false when one did not
    // start.
    bool start(System system);

    PrivateBus &session() { return m_session; }
    PrivateBus &system() { return m_system; }
    QString sessionAddress() const { return m_session.address(); }
    QString systemAddress() const { return m_systemAddress; }

private:
    PrivateBus m_session;
    PrivateBus m_system;
    QTemporaryDir m_nowhere;
    QString m_systemAddress;
};
