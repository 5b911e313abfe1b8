#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

// A job's progress as the program's entry on the task bar or dock shows it: completed of total,
// with total above 0 and completed within it.
struct BarProgress {
    quint64 completed = 0;
    quint64 total = 0;

    double fraction() const { return double(completed) / double(total); }
    friend bool operator==(const BarProgress &, const BarProgress &) = default;
};

// The one thing a platform does with progress: puts it on the program's entry, and takes it away.
class ProgressBarOut
{
public:
    virtual ~ProgressBarOut() = default;

    // Shows progress and runs shown once it is shown: at once, or later once the platform's service
    // is there; not at all when it was refused. Asked again before then, only the later progress
    // goes, and only its shown runs.
    virtual void showProgress(const BarProgress &progress, std::function<void()> shown) = 0;
    // The job has ended with last as its latest progress: whatever this entry showed of it goes,
    // and progress still waiting to be shown never is. Runs sent where taking the bar away was an
    // update of the entry's like any other, from which the next one keeps its distance.
    virtual void hideProgress(const BarProgress &last, std::function<void()> sent) = 0;
};

// How often a job's progress goes out to the program's entry, the same on every platform: the
// first position at once, a later one no sooner than MinimumGapMs after the entry's last update
// (then the latest of those that came meanwhile), a bar that has not moved never again, nothing
// while the duration is unknown, and the bar taken away at the end.
class ProgressPace final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressPace)

public:
    // Docks and task bar buttons redraw on every update; four a second keep a moving bar smooth
    // without keeping the bus or Explorer busy.
    static constexpr int MinimumGapMs = 250;

    // The bar outlives the pace.
    explicit ProgressPace(ProgressBarOut &bar, QObject *parent = nullptr);
    ~ProgressPace() override;

    // The job has come to position of duration (any one unit); a duration of 0 or less is
    // unknown.
    void showProgress(qint64 position, qint64 duration);
    // The job has ended, whatever the way.
    void showJobEnded();
    // The entry has lost what it showed (a task bar button made anew): the latest progress goes
    // at once, and a send still waiting finds nothing left to do.
    void showAgain();

private:
    void sendLatest();
    void send(const BarProgress &progress);

    ProgressBarOut &m_bar;
    // The latest progress of the running job, and the one the entry shows.
    std::optional<BarProgress> m_latest;
    std::optional<BarProgress> m_shown;
    QElapsedTimer m_sinceShown;
    // Sends the latest progress once the gap after the previous one is over.
    QTimer *m_trailing = nullptr;
};
