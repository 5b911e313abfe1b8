#pragma once

#include <QString>

// Takes the encoder's text piece by piece, in the order it was written.
class PieceReader
{
public:
    virtual ~PieceReader() = default;
    // A new run begins: forget everything read before.
    virtual void startReading() = 0;
    virtual void read(const QString &piece) = 0;
};
