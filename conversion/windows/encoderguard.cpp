#include "conversion/encoderguard.h"

#include "conversion/windows/guardplatform.h"

// No guard yet on this platform: should the program die, the encoder's job ends it at once.

bool EncoderGuard::Platform::handOver(HANDLE, HANDLE, QString &)
{
    return true;
}

EncoderGuard::EncoderGuard() : m_platform(std::make_unique<Platform>()) {}

EncoderGuard::~EncoderGuard() = default;

bool EncoderGuard::make(int, QString &)
{
    return true;
}

bool EncoderGuard::isReady() const
{
    return false;
}

qint64 EncoderGuard::processId() const
{
    return 0;
}

bool EncoderGuard::expectAside(const QString &, const QString &, const AsideFiles::Identity &)
{
    return true;
}

void EncoderGuard::forgetAside() {}

void EncoderGuard::release() {}
