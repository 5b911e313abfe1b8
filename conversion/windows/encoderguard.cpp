#include "conversion/encoderguard.h"

// No guard yet on this platform: the encoder is not stopped should the program die.

EncoderGuard::~EncoderGuard() = default;

bool EncoderGuard::make(int, QString &)
{
    return true;
}

bool EncoderGuard::expectAside(const QString &, const QString &, const AsideFiles::Identity &)
{
    return true;
}

void EncoderGuard::forgetAside() {}

bool EncoderGuard::encoderJoins(int)
{
    return true;
}

void EncoderGuard::release() {}

bool EncoderGuard::send(const QByteArray &)
{
    return true;
}

void EncoderGuard::reapEnded() {}
