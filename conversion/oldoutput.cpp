#include "conversion/oldoutput.h"

#include "conversion/jobrules.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#endif

namespace {
// How often a running job looks whether the encoder has begun the new file.
constexpr int PollMs = 200;

// Renames within one folder; the system's message on failure.
bool renameFile(const QString &from, const QString &to, QString &systemMessage)
{
#ifdef Q_OS_UNIX
    // rename(2) itself, so the message is the system's and nothing is copied instead.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    systemMessage = qt_error_string(errno);
    return false;
#else
    QFile::remove(to);
    QFile file(from);
    if (file.rename(to))
        return true;
    systemMessage = file.errorString();
    return false;
#endif
}
} // namespace

OldOutput::OldOutput(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &OldOutput::dropOldOnceNewIsWritten);
}

OldOutput::~OldOutput()
{
    settle();
}

bool OldOutput::setAside(const QString &path, QString &systemMessage)
{
    const QFileInfo info(path);
    // A hidden name in the same folder: a rename there moves no data and cannot run out of room.
    const QString aside = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                          QStringLiteral(".replaced-") +
                          QString::number(QCoreApplication::applicationPid());
    if (!renameFile(path, aside, systemMessage))
        return false;
    m_path = path;
    m_asidePath = aside;
    m_poll.start();
    return true;
}

void OldOutput::dropOldOnceNewIsWritten()
{
    if (!JobRules::outputWritten(m_path))
        return;
    m_poll.stop();
    QFile::remove(m_asidePath);
    m_asidePath.clear();
}

void OldOutput::settle()
{
    m_poll.stop();
    if (m_asidePath.isEmpty())
        return;
    if (JobRules::outputWritten(m_path)) {
        QFile::remove(m_asidePath);
    } else {
        // Over an empty file the encoder may have left; a failure leaves the old one aside.
        QString ignored;
        renameFile(m_asidePath, m_path, ignored);
    }
    m_asidePath.clear();
}
