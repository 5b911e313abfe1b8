// What both platforms' guards share: how long the program lets a guard take to get ready, and how
// that is told.

#include "conversion/encoderguard.h"

#include "conversion/guardprotocol.h"

#include <atomic>

namespace {
std::atomic<int> s_readyTimeoutMs{GuardProtocol::ReadyTimeoutMs};
}

int EncoderGuard::readyTimeoutMs()
{
    return s_readyTimeoutMs.load();
}

void EncoderGuard::setReadyTimeoutMs(int ms)
{
    s_readyTimeoutMs.store(qMax(0, ms));
}

QString EncoderGuard::notAnsweredMessage(const QString &guardName)
{
    return QStringLiteral("%1 did not answer within %2 s")
        .arg(guardName, QString::number(readyTimeoutMs() / 1000.0));
}
