#include "ui/desktop/jobondesktop.h"

#include <QFileInfo>

#include <utility>

JobOnDesktop::JobOnDesktop(const QString &appId, QWidget *window)
    : m_entry(appId, window, m_sessionBus), m_notifier(appId, window, m_sessionBus)
{}

void JobOnDesktop::encoderStarted(const QString &inputPath)
{
    m_inputPath = inputPath;
    m_inhibitor.inhibit(QFileInfo(inputPath).fileName());
}

void JobOnDesktop::showProgress(qint64 position, qint64 duration)
{
    m_entry.showProgress(position, duration);
}

void JobOnDesktop::finishJob(const JobRules::FinalReport &final, const QString &outputPath)
{
    m_inhibitor.release();
    m_entry.showJobEnded();
    m_notifier.announce(final, std::exchange(m_inputPath, {}), outputPath);
}
