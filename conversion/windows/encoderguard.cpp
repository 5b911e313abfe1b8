#include "conversion/encoderguard.h"

// No guard yet on this platform: the encoder is not stopped should the program die.

struct EncoderGuard::Platform {
};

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
