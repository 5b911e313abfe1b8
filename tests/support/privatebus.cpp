#include "support/privatebus.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateBus::start()
{
    // The path CMake found, so a missing daemon fails the configuration rather than this test.
    m_daemon.setProgram(QStringLiteral(VANTREL_DBUS_DAEMON));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test killed outright (a timeout, a closed pipe) leaves no daemon behind.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start();
    if (!m_daemon.waitForStarted(10000))
        return false;
    QByteArray printed;
    const QDeadlineTimer deadline(10000);
    while (!printed.contains('\n') && !deadline.hasExpired() &&
           m_daemon.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        printed += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(printed.trimmed());
    return !m_address.isEmpty();
}
