#include "support/privatebus.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // A stopped daemon would take the polite end only once it went on.
    thaw();
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateBus::start(const QString &listenAddress)
{
    // The path CMake found, so a missing daemon fails the configuration rather than this test.
    m_daemon.setProgram(QStringLiteral(VANTREL_DBUS_DAEMON));
    QStringList arguments{QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address")};
    if (!listenAddress.isEmpty())
        arguments << QStringLiteral("--address=") + listenAddress;
    m_daemon.setArguments(arguments);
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

bool PrivateBus::freeze()
{
    return pid() > 0 && ::kill(pid_t(pid()), SIGSTOP) == 0;
}

bool PrivateBus::thaw()
{
    return pid() > 0 && ::kill(pid_t(pid()), SIGCONT) == 0;
}
