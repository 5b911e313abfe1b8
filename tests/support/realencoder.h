#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The real FFmpeg and ffprobe (Debian's, or on Windows the ones on the PATH), as the end-to-end
// tests use them.
namespace TestSupport {

// Generates a clip with FFmpeg from lavfi sources. extraArgs come before the output.
bool generateClip(const QString &path, const QStringList &extraArgs);

struct Probe {
    bool ok = false;
    QString formatName;
    QString codecName;
    QString codecTag;
    QString audioCodecName; // of the first sound stream; empty when there is none
    double duration = -1;   // -1 when ffprobe reports none
};
Probe probe(const QString &path);

// How many video packets ffprobe reads from the file (-1 when ffprobe does not answer, 0 when it
// cannot read any).
int videoPackets(const QString &path);

// Whether a player would play the file: ffprobe finds at least one video packet in it, and FFmpeg
// decodes the whole of it without a word of error.
bool plays(const QString &path);

#ifndef Q_OS_WIN
// Writes an executable "ffmpeg" into folder that runs the real one without exec, as a wrapper
// script may; it returns the path of the wrapper.
QString writeWrapperEncoder(const QString &folder);
// The real FFmpeg a wrapper started: the members of the wrapper's group named "ffmpeg", the
// wrapper itself left out.
QList<qint64> wrappedEncoders(qint64 wrapper);
#endif

} // namespace TestSupport
