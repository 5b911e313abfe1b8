#include "support/processes.h"

#include <QElapsedTimer>
#include <QThread>

namespace TestSupport {

// The same on every system: what differs is how processAlive() looks.
bool waitProcessGone(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (processAlive(pid)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace TestSupport
