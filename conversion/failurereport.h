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

// How the encoder's run ended, as far as the failure report needs it.
struct EncoderEnd {
    bool crashed = false; // ended by a signal
    int exitCode = 0;     // the signal's number when it crashed
    QString reasonLine;   // the encoder's last meaningful line
};

// The reason shown under "Converting failed". A crash is told by its signal ("ffmpeg crashed
// (Killed)"), never by the encoder's earlier text; otherwise the encoder's last meaningful line,
// or else its exit code ("ffmpeg ended with exit code 1").
QString failureReason(const EncoderEnd &end);

// The reason when the encoder ended well but left no file, or an empty one, at the output path.
QString noOutputReason();

// The reason when an existing output file cannot be moved out of the way.
QString cannotReplaceReason(const QString &outputPath, const QString &systemMessage);
