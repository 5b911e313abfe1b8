/*
 * Runs the ffmpeg and ffprobe programs as child processes to make clips and to judge files. Each
 * call starts its own process, blocks until it ends or a time limit passes, and reads the answer
 * from its output and, in most cases, its exit code. plays() builds on videoPackets() and then
 * decodes the file. Outside Windows, a shell wrapper can be written in place of the encoder, and
 * the real one it started is found through the wrapper's process group.
 */
#include "support/realencoder.h"

#include "support/processes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace TestSupport {

bool generateClip(const QString &path, const QStringList &extraArgs)
{
    QProcess ffmpeg;
    // Errors go to standard error; merging the channels lets readAll() below put them in the
    // warning.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner"),
                             QStringLiteral("-loglevel"), QStringLiteral("error")}
                     << extraArgs << path);
    // waitForFinished() is also false when the program could not start, so a missing ffmpeg takes
    // this path too.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        qWarning("clip generation failed: %s", ffmpeg.readAll().constData());
        return false;
    }
    return true;
}

// On failure the result keeps its defaults, with ok false. Only the first video and the first
// sound stream are noted; later ones find the codec name already filled.
Probe probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                   QStringLiteral("json"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), path});
    Probe result;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    result.ok = true;
    result.formatName = format.value(QStringLiteral("format_name")).toString();
    bool hasDuration = false;
    // ffprobe writes the duration as a JSON string, such as "2.000000", so it is read as text and
    // then converted. An absent one becomes an empty string, the conversion fails and duration
    // stays -1.
    const double duration =
        format.value(QStringLiteral("duration")).toString().toDouble(&hasDuration);
    if (hasDuration)
        result.duration = duration;
    for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        const QString type = s.value(QStringLiteral("codec_type")).toString();
        if (type == u"video" && result.codecName.isEmpty()) {
            result.codecName = s.value(QStringLiteral("codec_name")).toString();
            result.codecTag = s.value(QStringLiteral("codec_tag_string")).toString();
        } else if (type == u"audio" && result.audioCodecName.isEmpty()) {
            result.audioCodecName = s.value(QStringLiteral("codec_name")).toString();
        }
    }
    return result;
}

// The exit code is not looked at: a file ffprobe cannot read, or one without video, prints no
// number, and that gives 0. Only a probe that did not start or finish in time gives -1.
int videoPackets(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-count_packets"),
                   QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(60000))
        return -1;
    bool ok = false;
    const int packets = ffprobe.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? packets : 0;
}

bool plays(const QString &path)
{
    // A file with sound alone would decode without error, so the video is checked first; both 0
    // and -1 end here.
    if (videoPackets(path) < 1)
        return false;
    QProcess decode;
    decode.setProcessChannelMode(QProcess::MergedChannels);
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    // At this log level ffmpeg prints nothing but errors, and the null output writes no file, so
    // any text left in the merged channels means a fault in decoding, even with exit code 0.
    return decode.waitForFinished(120000) && decode.exitCode() == 0 &&
           decode.readAll().trimmed().isEmpty();
}

#ifndef Q_OS_WIN
QList<qint64> wrappedEncoders(qint64 wrapper)
{
    QList<qint64> real;
    for (const qint64 member : groupMembers(wrapper))
        if (member != wrapper && processName(member) == u"ffmpeg")
            real << member;
    return real;
}

// The script holds the full path of the real program, so it does not call itself when its folder
// comes first on the PATH. The result is empty when there is no ffmpeg or the script cannot be
// opened for writing.
QString writeWrapperEncoder(const QString &folder)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString wrapper = QDir(folder).filePath(QStringLiteral("ffmpeg"));
    QFile script(wrapper);
    if (real.isEmpty() || !script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The line after the call keeps any shell from replacing itself with the real one.
    script.write("#!/bin/sh\n\"" + QFile::encodeName(real) +
                 "\" \"$@\"\nstatus=$?\nexit $status\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                          QFile::ExeOther);
    return wrapper;
}

#endif

} // namespace TestSupport
