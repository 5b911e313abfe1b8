/*
 * Drives a child program over its pipes: commands go out as lines, and its output is cut into
 * lines that wait in m_lines until waitFor() takes them. Reports are used up in order, so callers
 * must wait for them in the order the program sends them.
 */
#include "support/drivenprogram.h"

#include <QDeadlineTimer>
#include <QDir>

DrivenProgram::DrivenProgram(const QString &path)
{
    m_process.setProgram(path);
    // Qt's warnings go where the caller's go; the reports stay on the pipe.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DrivenProgram::~DrivenProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DrivenProgram::start()
{
    m_process.start();
    return m_process.waitForStarted(10000);
}

void DrivenProgram::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
    m_process.waitForBytesWritten(5000);
}

void DrivenProgram::sendJob(const QString &input, const QString &output)
{
    send(QStringLiteral("input ") + input);
    send(QStringLiteral("output ") + output);
    send(QStringLiteral("start"));
}

// Gives 0 when the program does not start, its window is not shown in time, or no encoder report
// comes: the missing value becomes an empty string, which converts to 0.
qint64 DrivenProgram::startJob(const QString &input, const QString &output)
{
    if (!start() || !waitFor(QStringLiteral("shown"), 20000))
        return 0;
    sendJob(input, output);
    return waitFor(QStringLiteral("encoder"), 10000).value_or(QString()).toLongLong();
}

QProcessEnvironment DrivenProgram::withFolderFirstOnPath(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       folder + QDir::listSeparator() + environment.value(QStringLiteral("PATH")));
    return environment;
}

// An unfinished line stays in m_partial until its newline arrives in a later read.
void DrivenProgram::takeLines()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.first(end));
        m_partial.remove(0, end + 1);
    }
}

std::optional<QString> DrivenProgram::waitFor(const QString &word, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The space keeps a word from matching a longer one; for "encoder", the line "encoder 123"
    // gives "123".
    const QString prefix = word + u' ';
    for (;;) {
        takeLines();
        while (!m_lines.isEmpty()) {
            const QString line = m_lines.takeFirst();
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        // Checked only after the lines already read, so the last reports of a program that has
        // ended are still found.
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return std::nullopt;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}
