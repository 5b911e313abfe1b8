/*
 * Reads processes and threads out of /proc, sends signals, and runs work in a forked copy. The
 * lookups by state, parent, group and scheduling share statFields(), so their indexes count from
 * the state at 0. A process can end between two reads, so a missing or short line is taken as a
 * process that is gone. Policy and nice value become one ProcessPriority in the same way, whether
 * they come from /proc or from the fake encoder's report.
 */
#include "support/processes.h"

#include "support/fakeencoder.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {
// The fields of /proc/PID/stat after the command name: state, parent, group, ...; none when the
// process is gone.
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray text = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name may itself hold spaces and brackets, so the last bracket ends it: from 7
    // (a) b) S 1 7 the rest is S 1 7. The 2 skips that bracket and the space after it.
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 ? QList<QByteArray>() : text.mid(paren + 2).split(' ');
}
} // namespace

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QByteArray state = statFields(pid).value(0);
    return !state.isEmpty() && state != "Z";
}

bool endByForce(qint64 pid)
{
    // To kill(), 0 or a negative id means a whole process group or more, so those are refused.
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}

QString programBesideThis(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

QList<qint64> childProcesses()
{
    return childProcesses(::getpid());
}

QString processName(qint64 pid)
{
    return QString::fromLocal8Bit(readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

qsizetype threadCount(qint64 pid)
{
    return threadNames(pid).size();
}

bool permissionsStopThisProcess()
{
    return ::geteuid() != 0;
}

bool encoderLookedForOnThePath()
{
    return true;
}

std::optional<qint64>
runInDyingCopy(const std::function<void(const std::function<void(qint64)> &tell)> &work)
{
    int told[2];
    if (::pipe(told) != 0)
        return std::nullopt;
    const pid_t copy = ::fork();
    if (copy == 0) {
        ::close(told[0]);
        // Runs only in the copy. The number goes into the pipe at once as raw bytes, so it
        // outlives the copy; when work returns, the exit with 1 follows.
        work([&](qint64 number) { (void)!::write(told[1], &number, sizeof number); });
        ::_exit(1);
    }
    ::close(told[1]);
    // The write end on this side is closed by now, so a copy that ends without telling brings an
    // end of file instead of an endless wait, provided no process it started still holds the pipe.
    // Only the first number told is read.
    qint64 number = 0;
    const bool heard =
        copy > 0 && ::read(told[0], &number, sizeof number) == ssize_t(sizeof number);
    ::close(told[0]);
    int status = 0;
    // Reaps the copy even when nothing was heard, so no zombie stays. Only an exit with 0, as
    // dieHere() gives, counts; an end by a signal does not.
    const bool died = copy > 0 && ::waitpid(copy, &status, 0) == copy && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0;
    return heard && died ? std::optional(number) : std::nullopt;
}

void dieHere()
{
    ::_exit(0);
}

QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread that ended since the listing has no name to read any more.
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

namespace {
// Every process whose stat field at index has the value, and that is living unless zombies count.
QList<qint64> processesWhere(int index, qint64 value, bool zombies)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // An entry that ended since the listing has no fields; the size check drops it before
        // fields[0] is read.
        if (fields.size() > index && fields[index].toLongLong() == value &&
            (zombies || fields[0] != "Z"))
            found << pid;
    }
    return found;
}
} // namespace

QList<qint64> childProcesses(qint64 parent)
{
    return processesWhere(1, parent, false);
}

QList<qint64> childrenNotReaped(qint64 parent)
{
    return processesWhere(1, parent, true);
}

qint64 processGroup(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 2 ? fields[2].toLongLong() : -1;
}

Scheduling scheduling(qint64 thread)
{
    // Fields 19 (nice) and 41 (policy) of /proc/PID/stat; the list starts at field 3.
    const QList<QByteArray> fields = statFields(thread);
    // Field 41 stands at 41 - 3 = 38 and field 19 at 16. The default returned for a shorter list
    // has policy -1, which priorityOfScheduling() takes as Gone.
    if (fields.size() <= 38)
        return {};
    return {fields[38].toInt(), fields[16].toInt()};
}

QList<qint64> groupMembers(qint64 group)
{
    return processesWhere(2, group, false);
}

namespace {
ProcessPriority priorityOfScheduling(const Scheduling &scheduling)
{
    if (scheduling.policy < 0)
        return ProcessPriority::Gone;
    // Both must match: the idle policy at nice 0 is Other.
    if (scheduling.policy == SCHED_IDLE && scheduling.nice == 19)
        return ProcessPriority::Lowest;
    return scheduling.policy == SCHED_OTHER && scheduling.nice == 0 ? ProcessPriority::Normal
                                                                    : ProcessPriority::Other;
}
} // namespace

ProcessPriority priorityOf(qint64 pid)
{
    return priorityOfScheduling(scheduling(pid));
}

bool mayRaisePriority()
{
    return ::geteuid() == 0;
}

bool priorityAtCreationIsKept()
{
    return true;
}

bool lowerPriority(qint64)
{
    // Never needed: the priority given at the start is kept.
    return false;
}

bool stopAsksOnStandardInput()
{
    return false;
}

bool encodersRunInAJob()
{
    return false;
}

bool guardKeptApartFromEncoder(qint64 guard, qint64 encoder)
{
    // The encoder leads a group of its own; the guard keeps out of it, so the signals meant for
    // the group never end the guard.
    return processGroup(encoder) == encoder && processGroup(guard) != encoder;
}

std::optional<qsizetype> openDescriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot).size();
}

QString guardProcessName()
{
    return QStringLiteral("encoder-guard");
}

bool guardIsAProgramFile()
{
    return false;
}

void lookForGuardIn(const QString &)
{
    // Forked from the program: there is no file to look for.
}

QString missingGuardReason()
{
    return {};
}

QString makeUnstartable(const QString &path)
{
    // Sets exactly these two permissions, which takes every execute bit away; starting the file
    // then fails with EACCES, whose text is returned.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return qt_error_string(EACCES);
}

ProcessPriority reportedPriority(const QString &inputPath)
{
    const QString policy = fakeChildFact(inputPath, QStringLiteral("policy"));
    // Without this check an empty text would turn into 0, the number of SCHED_OTHER on Linux, and
    // could pass for Normal.
    if (policy.isEmpty())
        return ProcessPriority::Gone;
    return priorityOfScheduling(
        {policy.toInt(), fakeChildFact(inputPath, QStringLiteral("nice")).toInt()});
}

StandardInput reportedStandardInput(const QString &inputPath)
{
    return fakeChildFact(inputPath, QStringLiteral("stdin-eof")) == u"1" ? StandardInput::AtEnd
                                                                         : StandardInput::Other;
}

int fakeCrashStatus()
{
    return SIGSEGV;
}

bool reportedConsoleWindow(const QString &)
{
    return false;
}

} // namespace TestSupport
