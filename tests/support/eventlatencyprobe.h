#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

// The window thread's event latency: a thread of its own posts a stamped event to this object
// every 5 ms, and the probe notes how long each waited before the window's thread handled it.
class EventLatencyProbe final : public QObject
{
public:
    ~EventLatencyProbe() override;

    void start();
    // Stops posting and handles what is still on its way.
    void stop();
    // The delays in ms of the events posted between from and to (TestSupport::monotonicNs()).
    std::vector<double> delays(qint64 from, qint64 to) const;
    // The same for the events posted from from on and handled by to.
    std::vector<double> delaysHandledBy(qint64 from, qint64 to) const;
    void clear() { m_samples.clear(); }

protected:
    bool event(QEvent *event) override;

private:
    std::atomic<bool> m_running{false};
    std::thread m_poster;
    std::vector<std::pair<qint64, qint64>> m_samples;
};
