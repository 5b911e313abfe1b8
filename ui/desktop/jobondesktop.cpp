#include "ui/desktop/jobondesktop.h"

JobOnDesktop::JobOnDesktop(const QString &appId, QWidget *window)
    : m_entry(appId, window, m_sessionBus)
{}

void JobOnDesktop::showProgress(qint64 position, qint64 duration)
{
    m_entry.showProgress(position, duration);
}

void JobOnDesktop::jobEnded(const JobRules::FinalReport &, const QString &)
{
    m_entry.showJobEnded();
}
