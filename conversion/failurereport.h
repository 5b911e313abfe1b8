#pragma once

#include "conversion/runoutcome.h"

#include <QString>

// The reason shown under "Converting failed". A crash is told by its signal ("ffmpeg crashed
// (Killed)"), never by the encoder's earlier text; otherwise the encoder's last meaningful line,
// or else its exit code ("ffmpeg ended with exit code 1").
QString failureReason(const RunOutcome &end);

// The reason when the encoder ended well but left no file, or an empty one, at the output path.
QString noOutputReason();

// The reason when the encoder ended well but its file holds no video it finished.
QString noPlayableVideoReason();

// The reason when the encoder ended well short of the input's end and gave no words of its own:
// how far it got of how long, as "HH:MM:SS".
QString inputEndedEarlyReason(qint64 encodedMs, qint64 inputDurationMs);

// The reason when an existing output file cannot be moved out of the way.
QString cannotReplaceReason(const QString &outputPath, const QString &systemMessage);

// The reason when the new output file cannot be made where no file was in the way.
QString cannotWriteReason(const QString &outputPath, const QString &systemMessage);

// The reason when the encoder's guard ended during the job, which was stopped for it.
QString guardLostReason();
