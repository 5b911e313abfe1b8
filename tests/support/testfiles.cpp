/*
 * Writes files and encoder scripts for tests, reads the notes kept beside an input file under
 * added suffixes, and looks at processes through /proc. The questions about state, parent, group
 * and scheduling go through statFields(), and livingWhere() applies it to the whole process list
 * to find children and group members. The rest measures this process's own memory and descriptors,
 * or runs ffmpeg and ffprobe and waits for them. Notes and /proc are read anew on each call.
 */
#include "support/testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace TestFiles {

// A file that cannot be opened and a write that takes fewer bytes than given both return false.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

void writeFakeScript(const QString &path, const QStringList &lines)
{
    QFile file(path);
    // qFatal() ends the test program, so callers need no check of their own.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write("#fake-encoder\n");
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
}

// Builds one line with the duration, then a pause and a progress line for each position. The first
// pause is firstPauseMs, the later ones 150. Frames count 25 to the second: position 65 gives
// frame 1625 and time 00:01:05.00.
QStringList progressScript(int duration, const QList<int> &positions, int firstPauseMs)
{
    // The hour is fixed at 00, so this is for times below one hour.
    const auto time = [](int seconds) {
        return QStringLiteral("00:%1:%2.00")
            .arg(seconds / 60, 2, 10, QChar(u'0'))
            .arg(seconds % 60, 2, 10, QChar(u'0'));
    };
    // The line ends go in as a backslash and a letter, so that each command stays on one line of
    // the script.
    QStringList script{QStringLiteral("say   Duration: %1, start: 0.000000, bitrate: 1 kb/s\\n")
                           .arg(time(duration))};
    for (qsizetype i = 0; i < positions.size(); ++i)
        script << QStringLiteral("sleep %1").arg(i == 0 ? firstPauseMs : 150)
               << QStringLiteral("say frame=  %1 fps= 25 q=2.0 size=     100kB time=%2 "
                                 "bitrate=   8.2kbits/s speed=   1x    \\r")
                      .arg(positions[i] * 25)
                      .arg(time(positions[i]));
    return script;
}

namespace {
// A file that cannot be opened reads as empty, so the callers below return an empty list, 0 or an
// empty text for it.
QByteArray readNote(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of /proc/PID/stat after the command name: state, parent, group, ...; none when the
// process is gone.
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray text = readNote(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name stands in parentheses and may hold spaces and parentheses itself, so the last one
    // ends it: "7 (a) b) S 1 7" gives S, 1, 7.
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 ? QList<QByteArray>() : text.mid(paren + 2).split(' ');
}
} // namespace

QStringList fakeArguments(const QString &inputPath)
{
    QStringList args =
        QString::fromUtf8(readNote(inputPath + QStringLiteral(".args"))).split(u'\n');
    // The newline after the last argument leaves one empty entry, and so does an empty note.
    // Removing just one keeps a last argument that is really empty.
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}

qint64 fakePid(const QString &inputPath)
{
    // A missing or unreadable number gives 0, which processAlive() answers with false.
    return readNote(inputPath + QStringLiteral(".pid")).trimmed().toLongLong();
}

int fakeRuns(const QString &inputPath)
{
    // Each line of the note counts as one run, once its newline is written.
    return int(readNote(inputPath + QStringLiteral(".runs")).count('\n'));
}

QByteArray fakeTerms(const QString &inputPath)
{
    return readNote(inputPath + QStringLiteral(".terms"));
}

QString fakeChildFact(const QString &inputPath, const QString &key)
{
    const auto lines =
        QString::fromUtf8(readNote(inputPath + QStringLiteral(".child"))).split(u'\n');
    // Comparing with the '=' keeps a key from matching a longer one that begins the same. The
    // first matching line wins.
    for (const QString &line : lines)
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return {};
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // value(0) is empty when the process has no stat file any more. Z marks a zombie, which has
    // ended but waits for its parent to reap it.
    const QByteArray state = statFields(pid).value(0);
    return !state.isEmpty() && state != "Z";
}

bool waitProcessGone(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (processAlive(pid)) {
        // The time is checked after the look at the process, so even a timeout of 0 looks once,
        // and a process that is gone counts as gone however late it is.
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

QList<qint64> childProcesses()
{
    return childProcesses(::getpid());
}

QString processName(qint64 pid)
{
    return QString::fromLocal8Bit(readNote(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // The task directory holds one directory per thread, named by the thread's id.
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread that ended since the listing has no name to read any more.
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

namespace {
// Every living process whose stat field at index has the value.
QList<qint64> livingWhere(int index, qint64 value)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also has directories that are no processes, such as /proc/sys; a process's name is
        // a plain number.
        if (!numeric)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // The size test has to come first: a process that ended since the listing has no fields at
        // all. Field 0 is the state, so zombies are left out here.
        if (fields.size() > index && fields[index].toLongLong() == value && fields[0] != "Z")
            found << pid;
    }
    return found;
}
} // namespace

QList<qint64> childProcesses(qint64 parent)
{
    // Index 1 is the parent's id, right after the state.
    return livingWhere(1, parent);
}

qint64 processGroup(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // Index 2 is the process group.
    return fields.size() > 2 ? fields[2].toLongLong() : -1;
}

Scheduling scheduling(qint64 thread)
{
    // Fields 19 (nice) and 41 (policy) of /proc/PID/stat; the list starts at field 3.
    const QList<QByteArray> fields = statFields(thread);
    // The indexes are the field numbers less 3: nice is 19 - 3 = 16 and policy 41 - 3 = 38, so at
    // least 39 entries are needed. Otherwise the defaults report the thread as gone.
    if (fields.size() <= 38)
        return {};
    return {fields[38].toInt(), fields[16].toInt()};
}

QList<qint64> groupMembers(qint64 group)
{
    return livingWhere(2, group);
}

// Takes the wrapper's id as the group's id, so the wrapper has to lead its group.
QList<qint64> wrappedEncoders(qint64 wrapper)
{
    QList<qint64> real;
    // The wrapper script's process bears the name ffmpeg too, so the id tells it from the real
    // one.
    for (const qint64 member : groupMembers(wrapper))
        if (member != wrapper && processName(member) == u"ffmpeg")
            real << member;
    return real;
}

QString writeWrapperEncoder(const QString &folder)
{
    // Looks along the PATH; folder should not be on it yet, or a wrapper written there earlier
    // could be found in place of the real program.
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString wrapper = QDir(folder).filePath(QStringLiteral("ffmpeg"));
    QFile script(wrapper);
    if (real.isEmpty() || !script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The line after the call keeps any shell from replacing itself with the real one.
    script.write("#!/bin/sh\n\"" + QFile::encodeName(real) +
                 "\" \"$@\"\nstatus=$?\nexit $status\n");
    script.close();
    // A newly created file has no execute bits, and without them the script could not be started
    // by its path.
    script.setPermissions(script.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                          QFile::ExeOther);
    return wrapper;
}

qint64 residentKb()
{
    const QList<QByteArray> lines = readNote(QStringLiteral("/proc/self/status")).split('\n');
    // From "VmRSS:     5120 kB" the label's six characters are cut, the spaces trimmed and the
    // first word taken: 5120.
    for (const QByteArray &line : lines)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

int openDescriptors()
{
    // Counts the descriptor that reads the listing too; only differences of counts matter.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

bool generateClip(const QString &path, const QStringList &extraArgs)
{
    QProcess ffmpeg;
    // Brings ffmpeg's error text into readAll() for the warning below.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner"),
                             QStringLiteral("-loglevel"), QStringLiteral("error")}
                     << extraArgs << path);
    // Gives up after two minutes; a program that did not start ends here as well.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        qWarning("clip generation failed: %s", ffmpeg.readAll().constData());
        return false;
    }
    return true;
}

Probe probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                   QStringLiteral("json"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), path});
    Probe result;
    // The result then keeps its defaults; ok turns true once ffprobe has ended with exit code 0.
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    result.ok = true;
    result.formatName = format.value(QStringLiteral("format_name")).toString();
    bool hasDuration = false;
    // The duration is a string in ffprobe's JSON, so it is converted from text, and one that is
    // missing leaves the default in place.
    const double duration =
        format.value(QStringLiteral("duration")).toString().toDouble(&hasDuration);
    if (hasDuration)
        result.duration = duration;
    for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        // Stops at the first video stream, so a later one, such as a cover picture, does not
        // replace its codec.
        if (s.value(QStringLiteral("codec_type")).toString() == u"video") {
            result.codecName = s.value(QStringLiteral("codec_name")).toString();
            result.codecTag = s.value(QStringLiteral("codec_tag_string")).toString();
            break;
        }
    }
    return result;
}

} // namespace TestFiles
