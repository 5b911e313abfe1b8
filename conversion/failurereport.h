#pragma once

#include <QString>

// Keeps the end of the encoder's text so that a failed conversion can be explained with the
// encoder's own last words.
class EncoderTail final
{
public:
    void append(QStringView text);
    void clear() { m_text.clear(); }

    // The last line that is neither a progress status line nor FFmpeg's closing
    // "Conversion failed!"; empty when there is none.
    QString lastReasonLine() const;

private:
    QString m_text;
};

// The reason shown under "Converting failed": the encoder's last meaningful line, or else how it
// ended ("ffmpeg ended with exit code 1", "ffmpeg crashed").
QString failureReason(const QString &lastReasonLine, bool crashed, int exitCode);
