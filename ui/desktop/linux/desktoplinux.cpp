/*
 * Passes each desktop request on to the piece that carries it out: the task bar entry, the sleep
 * hold or the notification. A click on the notification comes back as announcementClicked.
 */
#include "ui/desktop/linux/desktoplinux.h"

#include "ui/desktop/linux/sessionbusatstart.h"

#include <QWidget>

#include <utility>

void JobOnDesktop::prepareProcess()
{
    settleSessionBusAtStart();
}

JobOnDesktop *JobOnDesktop::create(const QString &appId, QWidget *window)
{
    return new DesktopPolicy(std::make_unique<DesktopLinux>(appId), window);
}

// m_notice registers its signals with the session bus here, before a job can have used the bus, as
// listen() requires; the buses are declared, and so built, first.
DesktopLinux::DesktopLinux(const QString &appId)
    : m_entry(appId, m_sessionBus), m_notice(appId, m_sessionBus)
{
    connect(&m_notice, &EndingNoticeLinux::windowWanted, this, &DesktopSeam::announcementClicked);
}

DesktopLinux::~DesktopLinux() = default;

void DesktopLinux::showProgress(const BarProgress &progress, std::function<void()> shown)
{
    m_entry.showProgress(progress, std::move(shown));
}

void DesktopLinux::hideProgress(const BarProgress &last, std::function<void()> sent)
{
    m_entry.hideProgress(last, std::move(sent));
}

void DesktopLinux::holdSleep(const QString &reason)
{
    m_sleep.hold(reason);
}

void DesktopLinux::releaseSleep()
{
    m_sleep.release();
}

void DesktopLinux::announce(const EndingAnnouncement &announcement)
{
    m_notice.announce(announcement);
}

void DesktopLinux::withdrawAnnouncement()
{
    // A notification stays until its server closes it or the next one replaces it.
}
