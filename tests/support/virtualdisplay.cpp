#include "support/virtualdisplay.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool VirtualDisplay::start()
{
    // The path CMake found, so a missing server fails the configuration rather than this test.
    m_server.setProgram(QStringLiteral(VANTREL_XVFB));
    // It writes the number it picked to standard output once it takes clients.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // A test killed outright (a timeout, a closed pipe) leaves no server behind.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start();
    if (!m_server.waitForStarted(10000))
        return false;
    QByteArray printed;
    const QDeadlineTimer deadline(20000);
    while (!printed.contains('\n') && !deadline.hasExpired() &&
           m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        printed += m_server.readAllStandardOutput();
    bool numeric = false;
    const int number = printed.trimmed().toInt(&numeric);
    if (!numeric)
        return false;
    m_name = u':' + QString::number(number);
    return true;
}
