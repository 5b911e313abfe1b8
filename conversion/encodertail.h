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

    // The last line that says what went wrong, at most ReasonLimit characters from its end, without
    // FFmpeg's leading "[component @ 0x…] "; empty when there is none. Never a reason: progress
    // status lines, FFmpeg's start-up text (its banner, the input and output descriptions and the
    // stream mapping, each with the lines indented under it, "Press [q] to stop…"), its closing
    // summary and "Conversion failed!", and "Last message repeated N times".
    QString lastReasonLine() const;

private:
    void endLine();
    QString currentReason() const;

    // The line being written: its first characters, and the characters after them, of which only
    // the last ones are kept once it grows long (m_restCut).
    QString m_head;
    QString m_rest;
    bool m_restCut = false;
    // The lines so far belong to a block of start-up text, so indented ones that follow do too.
    bool m_inStartUpBlock = false;
    QString m_lastReason;
};
