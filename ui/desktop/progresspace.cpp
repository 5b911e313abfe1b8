#include "ui/desktop/progresspace.h"

#include <QTimer>

#include <algorithm>

ProgressPace::ProgressPace(ProgressBarOut &bar, QObject *parent)
    : QObject(parent), m_bar(bar), m_trailing(new QTimer(this))
{
    m_trailing->setSingleShot(true);
    // A coarse timer may fire early and find the gap not yet over.
    m_trailing->setTimerType(Qt::PreciseTimer);
    connect(m_trailing, &QTimer::timeout, this, &ProgressPace::sendLatest);
}

ProgressPace::~ProgressPace() = default;

void ProgressPace::showProgress(qint64 position, qint64 duration)
{
    if (duration <= 0)
        return;
    // The encoder's clock may run past the duration it announced.
    m_latest = BarProgress{quint64(std::clamp(position, qint64(0), duration)), quint64(duration)};
    // A send that is already waiting takes the latest progress when its time comes.
    if (!m_trailing->isActive())
        sendLatest();
}

void ProgressPace::sendLatest()
{
    // A bar that has not moved is not sent again.
    if (!m_latest || m_latest == m_shown)
        return;
    const qint64 wait = m_sinceShown.isValid() ? MinimumGapMs - m_sinceShown.elapsed() : 0;
    if (wait > 0) {
        m_trailing->start(int(wait));
        return;
    }
    send(*m_latest);
}

void ProgressPace::send(const BarProgress &progress)
{
    m_bar.showProgress(progress, [this, progress] {
        m_shown = progress;
        m_sinceShown.start();
    });
}

void ProgressPace::showJobEnded()
{
    m_trailing->stop();
    if (m_latest)
        m_bar.hideProgress(*m_latest, [this] { m_sinceShown.start(); });
    m_shown.reset();
    m_latest.reset();
}

void ProgressPace::showAgain()
{
    if (!m_latest)
        return;
    m_shown.reset();
    m_trailing->stop();
    send(*m_latest);
}
