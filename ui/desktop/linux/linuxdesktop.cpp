/*
 * Ties a job's events to the pieces that speak to the desktop. Starting the encoder takes the
 * sleep inhibition, progress goes to the launcher entry, and the end undoes both and may announce
 * the result. The entry and the notifier share one session bus.
 */
#include "ui/desktop/linux/linuxdesktop.h"

#include "ui/desktop/linux/sessionbusatstart.h"

#include <QFileInfo>
#include <QWidget>

#include <utility>

void JobOnDesktop::prepareProcess()
{
    settleSessionBusAtStart();
}

JobOnDesktop *JobOnDesktop::create(const QString &appId, QWidget *window)
{
    return new LinuxDesktop(appId, window);
}

LinuxDesktop::LinuxDesktop(const QString &appId, QObject *parent)
    : JobOnDesktop(parent), m_entry(appId, m_sessionBus), m_notifier(appId, m_sessionBus)
{
    connect(&m_notifier, &JobNotifier::windowWanted, this, &JobOnDesktop::windowWanted);
}

LinuxDesktop::~LinuxDesktop() = default;

void LinuxDesktop::encoderStarted(const QString &inputPath)
{
    m_inputPath = inputPath;
    m_inhibitor.inhibit(QFileInfo(inputPath).fileName());
}

void LinuxDesktop::showProgress(qint64 position, qint64 duration)
{
    m_entry.showProgress(position, duration);
}

void LinuxDesktop::jobEnded(const Ending &ending)
{
    m_inhibitor.release();
    m_entry.showJobEnded();
    if (ending.unseen) {
        emit attentionWanted();
        m_notifier.announce(ending.report, std::exchange(m_inputPath, {}), ending.outputPath);
    }
    // Cleared after a seen ending too, so a later job whose encoder never starts cannot be
    // announced with this one's input.
    m_inputPath.clear();
}
