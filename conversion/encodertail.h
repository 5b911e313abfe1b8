#pragma once

#include <QString>

// Keeps what is needed of the encoder's text to explain a failed conversion with the encoder's own
// last words: the last line that is a reason, and the line still being written. Memory stays
// bounded however long the encoder talks, and the end of the last line is never lost.
class EncoderTail final
{
public:
    // A reason longer than this shows its last characters.
    static constexpr qsizetype ReasonLimit = 1024;

    void append(QStringView text);
    void clear();

    // The last line that is neither a progress status line nor FFmpeg's closing
    // "Conversion failed!", at most ReasonLimit characters from its end; empty when there is none.
    QString lastReasonLine() const;

private:
    void endLine();
    QString currentReason() const;

    // The line being written: its first characters, and the characters after them, of which only
    // the last ones are kept once it grows long (m_restCut).
    QString m_head;
    QString m_rest;
    bool m_restCut = false;
    QString m_lastReason;
};
