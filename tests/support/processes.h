#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Processes as /proc shows them (Linux) or as the system lists them (Windows).
namespace TestSupport {

// True while a process with this id exists and is not a zombie.
bool processAlive(qint64 pid);
// Waits up to timeoutMs for the process to be gone.
bool waitProcessGone(qint64 pid, int timeoutMs);
// Ids of this process's living children, or of another's.
QList<qint64> childProcesses();
QList<qint64> childProcesses(qint64 parent);
// The command name the kernel keeps for a process (its first 15 characters); on Windows the
// name of its program file.
QString processName(qint64 pid);

// How many threads a process has now; 0 when it is gone.
qsizetype threadCount(qint64 pid);
// Whether permissions stop this process: not as root, where a folder's permissions stop nobody,
// and not on Windows, where the permission bits Qt sets are not the file's access control.
bool permissionsStopThisProcess();
// Whether the program looks for the encoder on the PATH when none stands beside it (Linux); on
// Windows it takes only the ffmpeg.exe it ships beside itself.
bool encoderLookedForOnThePath();

// Runs work in a copy of this process (where processesCanBeCopied()) as a program that dies
// half-way: work tells the test a number through tell (the id of a process it started, say) and
// ends the copy at the step it dies at with dieHere(); returning from work means it failed. What
// work told, or nothing when the copy failed or told nothing. The test must run no other thread,
// so that the copy may use everything.
std::optional<qint64>
runInDyingCopy(const std::function<void(const std::function<void(qint64)> &tell)> &work);
// Ends the copy of runInDyingCopy() at once, without a word to anything it made: no destructor
// runs, as in a program that is killed.
[[noreturn]] void dieHere();

#ifdef Q_OS_WIN
// Whether this Windows is wine, for what wine does not do as Windows does.
bool runsUnderWine();
// A process's priority class (IDLE_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS, …); 0 when it is gone.
quint32 priorityClass(qint64 pid);
#else
// Ids of a process's children, living or ended and not yet reaped: what it leaves behind.
QList<qint64> childrenNotReaped(qint64 parent);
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
#endif

} // namespace TestSupport
