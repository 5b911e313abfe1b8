/*
 * Runs dbus-monitor as a child process and gathers its output in m_seen, which only grows. start()
 * returns once the monitor has reported the loss of its name, and messages() later uses that same
 * line as its starting point.
 */
#include "support/busmonitor.h"

#include <QTest>

BusMonitor::~BusMonitor()
{
    if (m_monitor.state() != QProcess::NotRunning) {
        m_monitor.kill();
        m_monitor.waitForFinished(5000);
    }
}

bool BusMonitor::start(const QString &address, const QStringList &matchRules)
{
    m_monitor.start(QStringLiteral(VANTREL_DBUS_MONITOR),
                    QStringList{QStringLiteral("--address"), address} + matchRules);
    // Becoming a monitor, it loses its own name: from then on it sees every message.
    return m_monitor.waitForStarted(10000) && waitFor("member=NameLost", 10000);
}

bool BusMonitor::waitFor(const QByteArray &text, int timeoutMs)
{
    return QTest::qWaitFor([&] { return readAll().contains(text); }, timeoutMs);
}

bool BusMonitor::stop()
{
    m_monitor.terminate();
    const bool ended = m_monitor.waitForFinished(5000);
    readAll();
    return ended;
}

QString BusMonitor::messages(const QString &kind) const
{
    const QString text = QString::fromUtf8(m_seen);
    // The newline makes the kind match only at the start of a line, and the + 1 below skips it.
    // With no match, -1 + 1 = 0 keeps the whole text.
    const qsizetype first =
        text.indexOf(u'\n' + kind, text.indexOf(QStringLiteral("member=NameLost")));
    return text.mid(first + 1);
}

QByteArray BusMonitor::readAll()
{
    return m_seen += m_monitor.readAllStandardOutput();
}
