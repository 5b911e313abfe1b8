/*
 * Measures how long posted events wait. The poster thread stamps and posts them, and event() pairs
 * each stamp with the time of handling in m_samples, which the poster never touches. An event
 * shows up in the results only once it has been handled.
 */
#include "support/eventlatencyprobe.h"

#include "support/clock.h"

#include <QCoreApplication>

#include <chrono>

namespace {
constexpr double NsPerMs = 1e6;

struct Stamp : QEvent {
    explicit Stamp(qint64 at) : QEvent(QEvent::User), postedAt(at) {}
    qint64 postedAt;
};
} // namespace

EventLatencyProbe::~EventLatencyProbe()
{
    stop();
}

// Needs stop() before a second call, since assigning to a std::thread that is still joinable ends
// the program.
void EventLatencyProbe::start()
{
    m_running = true;
    m_poster = std::thread([this] {
        while (m_running) {
            QCoreApplication::postEvent(this, new Stamp(TestSupport::monotonicNs()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

// The join comes before the last delivery, so nothing can be posted after it. Call it on the
// probe's own thread, where the events are handled.
void EventLatencyProbe::stop()
{
    m_running = false;
    if (m_poster.joinable())
        m_poster.join();
    QCoreApplication::sendPostedEvents(this);
}

std::vector<double> EventLatencyProbe::delays(qint64 from, qint64 to) const
{
    std::vector<double> result;
    for (const auto &[posted, handled] : m_samples)
        if (posted >= from && posted <= to)
            result.push_back(double(handled - posted) / NsPerMs);
    return result;
}

std::vector<double> EventLatencyProbe::delaysHandledBy(qint64 from, qint64 to) const
{
    std::vector<double> result;
    for (const auto &[posted, handled] : m_samples)
        if (posted >= from && handled <= to)
            result.push_back(double(handled - posted) / NsPerMs);
    return result;
}

bool EventLatencyProbe::event(QEvent *event)
{
    if (event->type() != QEvent::User)
        return QObject::event(event);
    m_samples.emplace_back(static_cast<Stamp *>(event)->postedAt, TestSupport::monotonicNs());
    return true;
}
