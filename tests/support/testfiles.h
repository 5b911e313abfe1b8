#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files and processes the tests make and inspect.
namespace TestFiles {

// Writes data to path, replacing what was there; false when it could not.
bool writeFile(const QString &path, const QByteArray &data);
// Writes a script for the fake encoder (see fakeencoder/fakeffmpeg.cpp) to path.
void writeFakeScript(const QString &path, const QStringList &lines);
// A script for the fake encoder that announces a duration and then reaches each position, in
// seconds, as FFmpeg's lines say it: firstPauseMs after the duration line, 150 ms before each
// later position. Pieces that arrive together are read as one, and the one the duration is read
// from shows no position, so the positions come one after another.
QStringList progressScript(int duration, const QList<int> &positions, int firstPauseMs = 150);

// What the fake encoder noted beside its input.
QStringList fakeArguments(const QString &inputPath);
qint64 fakePid(const QString &inputPath);
// How many times the fake encoder was started on this input.
int fakeRuns(const QString &inputPath);
// The SIGTERMs the fake encoder counted under "count-term", a "term" line each; empty when it
// counted none or was never asked to.
QByteArray fakeTerms(const QString &inputPath);
QString fakeChildFact(const QString &inputPath, const QString &key);

// True while a process with this id exists and is not a zombie.
bool processAlive(qint64 pid);
// Waits up to timeoutMs for the process to be gone.
bool waitProcessGone(qint64 pid, int timeoutMs);
// Ids of this process's living children, or of another's.
QList<qint64> childProcesses();
QList<qint64> childProcesses(qint64 parent);
// The command name the kernel keeps for a process (its first 15 characters).
QString processName(qint64 pid);
// The names the kernel keeps for a process's threads, in the order /proc lists them; Qt's bus
// thread is "QDBusConnection". None when the process is gone.
QStringList threadNames(qint64 pid);
// The process group of a process; -1 when it is gone.
qint64 processGroup(qint64 pid);
// A thread's scheduling policy (SCHED_IDLE, SCHED_OTHER, …) and nice value; a policy of -1 when
// it is gone. A process id names its main thread.
struct Scheduling {
    int policy = -1;
    int nice = 0;
};
Scheduling scheduling(qint64 thread);
// The living processes of a process group.
QList<qint64> groupMembers(qint64 group);
// The real FFmpeg a wrapper started: the members of the wrapper's group named "ffmpeg", the
// wrapper itself left out.
QList<qint64> wrappedEncoders(qint64 wrapper);
// Writes an executable "ffmpeg" into folder that runs the real one without exec, as a wrapper
// script may; it returns the path of the wrapper.
QString writeWrapperEncoder(const QString &folder);

// This process's resident memory (VmRSS) in kB, and the number of its open file descriptors.
qint64 residentKb();
int openDescriptors();

// Generates a clip with Debian's FFmpeg from lavfi sources. extraArgs come before the output.
bool generateClip(const QString &path, const QStringList &extraArgs);

struct Probe {
    bool ok = false;
    QString formatName;
    QString codecName;
    QString codecTag;
    double duration = -1; // -1 when ffprobe reports none
};
Probe probe(const QString &path);

} // namespace TestFiles
