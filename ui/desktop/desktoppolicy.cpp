#include "ui/desktop/desktoppolicy.h"

#include "ui/desktop/desktoptext.h"

#include <QFileInfo>

#include <utility>

DesktopSeam::~DesktopSeam() = default;

DesktopPolicy::DesktopPolicy(std::unique_ptr<DesktopSeam> seam, QObject *parent)
    : JobOnDesktop(parent), m_seam(std::move(seam)), m_pace(*m_seam)
{
    connect(m_seam.get(), &DesktopSeam::announcementClicked, this, &JobOnDesktop::windowWanted);
    connect(m_seam.get(), &DesktopSeam::progressLost, &m_pace, &ProgressPace::showAgain);
}

DesktopPolicy::~DesktopPolicy() = default;

void DesktopPolicy::encoderStarted(const QString &inputPath)
{
    m_inputPath = inputPath;
    m_seam->withdrawAnnouncement();
    m_seam->holdSleep(sleepReason(inputPath));
}

void DesktopPolicy::showProgress(qint64 position, qint64 duration)
{
    m_pace.showProgress(position, duration);
}

void DesktopPolicy::jobEnded(const Ending &ending)
{
    m_seam->releaseSleep();
    m_pace.showJobEnded();
    if (asksForAttention(ending))
        emit attentionWanted();
    if (const auto told = announcement(ending, std::exchange(m_inputPath, {})))
        m_seam->announce(*told);
}

QString DesktopPolicy::sleepReason(const QString &inputPath)
{
    return QStringLiteral("Converting ") + DesktopText::isolated(QFileInfo(inputPath).fileName());
}

bool DesktopPolicy::asksForAttention(const Ending &ending)
{
    return ending.unseen;
}

std::optional<EndingAnnouncement> DesktopPolicy::announcement(const Ending &ending,
                                                              const QString &inputPath)
{
    using Kind = JobRules::FinalReport::Ending;
    const JobRules::FinalReport &final = ending.report;
    // Only a complete or a failed job that ended out of the user's sight is told: a stop was the
    // user's own, and an ending the user saw needs no word.
    const bool complete = final.ending == Kind::Complete;
    if (!ending.unseen || (!complete && final.ending != Kind::Failed))
        return std::nullopt;
    if (complete)
        return EndingAnnouncement{EndingAnnouncement::Kind::Complete, final.status.label,
                                  DesktopText::isolated(QFileInfo(ending.outputPath).fileName()),
                                  ending.outputPath};
    // The failure's reason names the job's files as the encoder or the system wrote them; the
    // file left behind is not the one the user asked for.
    return EndingAnnouncement{EndingAnnouncement::Kind::Failed, final.status.label,
                              DesktopText::withIsolatedNames(final.reason.section(u'\n', 0, 0),
                                                             {inputPath, ending.outputPath}),
                              QString()};
}
