#pragma once

#include <QString>

// How much of the input the encoder got through, from its text: the input's duration as it
// announced it and the furthest position it reported. Pieces may cut lines anywhere; memory stays
// bounded however much the encoder writes.
class EncodedExtent final
{
public:
    // The start of a line kept for reading; what follows is never needed.
    static constexpr qsizetype LineLimit = 256;

    void append(QStringView text);
    void clear();

    // The first input's duration, from its "Duration:" line; -1 when it gave "N/A", when FFmpeg
    // only estimated it from the bitrate, or before it came.
    qint64 inputDurationMs() const;
    // The greatest "time=" of the progress lines; -1 before the first one.
    qint64 encodedMs() const { return m_encodedMs; }

private:
    void endLine();

    QString m_line;
    bool m_inFirstInput = false;
    bool m_durationRead = false;
    bool m_estimated = false;
    qint64 m_durationMs = -1;
    qint64 m_encodedMs = -1;
};
