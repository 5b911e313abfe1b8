/*
 * Turns a job's final report into a balloon and its clicks into one windowWanted(). announce()
 * shows the icon and opens the way for a click; withdraw() takes both back, and clicked() goes
 * through it as well.
 */
#include "ui/desktop/windows/endingballoon.h"

#include "ui/desktop/desktoptext.h"

#include <QFileInfo>

#include <utility>

EndingBalloon::EndingBalloon(TrayCalls &tray) : m_tray(tray)
{
    connect(&m_tray, &TrayCalls::messageClicked, this, &EndingBalloon::clicked);
    connect(&m_tray, &TrayCalls::iconClicked, this, &EndingBalloon::clicked);
}

EndingBalloon::~EndingBalloon()
{
    withdraw();
}

void EndingBalloon::announce(const JobRules::FinalReport &final, const QString &inputPath,
                             const QString &outputPath)
{
    using Ending = JobRules::FinalReport::Ending;
    const bool complete = final.ending == Ending::Complete;
    if (!complete && final.ending != Ending::Failed)
        return;

    // The failure's reason names the job's files as the encoder or the system wrote them.
    const QString body = complete ? DesktopText::isolated(QFileInfo(outputPath).fileName())
                                  : DesktopText::withIsolatedNames(
                                        final.reason.section(u'\n', 0, 0), {inputPath, outputPath});
    // An icon still there from an earlier announcement is used again, so each showIcon() is
    // matched by one hideIcon().
    if (!std::exchange(m_iconShown, true))
        m_tray.showIcon();
    m_tray.showMessage(final.status.label, body,
                       complete ? TrayCalls::Kind::Complete : TrayCalls::Kind::Failed);
    m_live = true;
}

void EndingBalloon::withdraw()
{
    m_live = false;
    if (std::exchange(m_iconShown, false))
        m_tray.hideIcon();
}

void EndingBalloon::clicked()
{
    if (!m_live)
        return;
    // Withdrawn before the signal, so that a second click finds nothing live and an announcement
    // made in answer to the signal keeps its icon.
    withdraw();
    emit windowWanted();
}
