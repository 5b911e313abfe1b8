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
// Ends a process at once, as a task manager or a SIGKILL does; false when it could not be.
bool endByForce(qint64 pid);
// A program built beside this test, by its name without ".exe".
QString programBesideThis(const QString &name);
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

// A process's priority as the encoder's set-up and its stop speak of it. Lowest: the idle class
// at nice 19 on Linux, IDLE_PRIORITY_CLASS on Windows. Normal: SCHED_OTHER at nice 0,
// NORMAL_PRIORITY_CLASS.
enum class ProcessPriority { Lowest, Normal, Other, Gone };
ProcessPriority priorityOf(qint64 pid);
// Whether this process may raise another's priority: on Linux only as root, on Windows its owner.
bool mayRaisePriority();
// Whether the priority a process is given at its creation is kept: wine drops it (and keeps one
// set later, which lowerPriority() does).
bool priorityAtCreationIsKept();
bool lowerPriority(qint64 pid);

// Whether the encoder's stop asks on its standard input (a q, on Windows) rather than by a signal:
// its standard input is then a pipe of the program's, elsewhere it is at its end from the start.
bool stopAsksOnStandardInput();
// Whether the encoder runs in a job object of its run's own from its first instruction
// (Windows); on Linux it leads a process group of its own instead.
bool encodersRunInAJob();
// Whether ending the encoder's processes as a stop's force does (its group, or its job) leaves
// guard alone.
bool guardKeptApartFromEncoder(qint64 guard, qint64 encoder);
// How many descriptors a process holds open; none where the system does not list them.
std::optional<qsizetype> openDescriptors(qint64 pid);

// The guard's process name, as processName() gives it.
QString guardProcessName();
// Whether the guard is a program file of its own, which can be missing (Windows); on Linux it is
// the program itself, forked.
bool guardIsAProgramFile();
// Where a run looks for the guard's program file from now on; empty for beside the program.
void lookForGuardIn(const QString &folder);
// The reason a run gives when the guard's program file is not there.
QString missingGuardReason();

// Makes the file at path one the system refuses to start (on Windows it holds no program,
// elsewhere nobody may execute it) and returns the system's reason for the refusal.
QString makeUnstartable(const QString &path);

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
