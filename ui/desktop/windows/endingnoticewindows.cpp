/*
 * Keeps one notification-area icon up for as long as an announcement stands, and turns the first
 * click on the balloon or icon into a single windowWanted().
 */
#include "ui/desktop/windows/endingnoticewindows.h"

#include <utility>

EndingNoticeWindows::EndingNoticeWindows(TrayCalls &tray) : m_tray(tray)
{
    connect(&m_tray, &TrayCalls::messageClicked, this, &EndingNoticeWindows::clicked);
    connect(&m_tray, &TrayCalls::iconClicked, this, &EndingNoticeWindows::clicked);
}

EndingNoticeWindows::~EndingNoticeWindows()
{
    withdraw();
}

void EndingNoticeWindows::announce(const EndingAnnouncement &announcement)
{
    if (!std::exchange(m_iconShown, true))
        m_tray.showIcon();
    m_tray.showMessage(announcement.title, announcement.body,
                       announcement.kind == EndingAnnouncement::Kind::Complete
                           ? TrayCalls::Kind::Complete
                           : TrayCalls::Kind::Failed);
    m_live = true;
}

void EndingNoticeWindows::withdraw()
{
    m_live = false;
    if (std::exchange(m_iconShown, false))
        m_tray.hideIcon();
}

void EndingNoticeWindows::clicked()
{
    if (!m_live)
        return;
    // Withdrawn before the signal: a slot that announces anew keeps its icon, and a further click
    // finds m_live false.
    withdraw();
    emit windowWanted();
}
