// Prints what the converter's window costs at start-up next to a bare Qt Widgets window with the
// same controls (bench/barewindow.cpp), started alternately, side by side in one run:
//   - the time from starting the process to the window's first paint event and to its first
//     painted frame, as both report it (tests/driver/firstpaint.h);
//   - the processor time the process used until that frame;
//   - resident memory and threads, read from /proc 2 s after the start, while the window idles.
// Each program is also started with a session bus that takes connections and never answers (a
// socket nobody reads): its window appears once the bus has had its time. The bare window is not,
// since its window would never appear. Each platform named is measured in turn: xcb needs a
// display (scripts/bench.sh runs this under Xvfb), offscreen needs none.
// Usage: bench_startup [--runs N] [--platforms xcb,offscreen] [--program PATH]... [--no-silent-bus]
//   (several --program give several programs, each measured against the same bare window;
//   --no-silent-bus leaves out the starts with a silent session bus, for a build whose window
//   would never appear with one)

#include "figures.h"
#include "support/clock.h"
#include "support/drivenprogram.h"
#include "support/processendwatch.h"
#include "support/processes.h"
#include "support/silentsocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr double NsPerMs = 1e6;
// When idle memory and threads are read, counted from the start.
constexpr qint64 IdleAfterMs = 2000;

QString spread(const Figures &f, int decimals)
{
    return number(f.median(), decimals) + QStringLiteral(" (") + number(f.min(), decimals) +
           QStringLiteral(" – ") + number(f.max(), decimals) + u')';
}

// A field of /proc/PID/status, in its own unit.
double statusField(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// The threads' names, sorted, the process's own first.
QStringList sortedThreadNames(qint64 pid)
{
    QStringList names = TestSupport::threadNames(pid);
    if (!names.isEmpty()) {
        const QString main = names.takeFirst();
        names.sort();
        names.prepend(main);
    }
    return names;
}

// Processor time of all the process's threads so far, from the scheduler's own accounting.
double cpuMs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double ns = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / NsPerMs;
}

struct Start {
    double shownMs = 0;
    double paintedMs = 0;
    double cpuMs = 0;
    double idleRssMb = 0;
    int idleThreads = 0;
    QStringList threads;
};

std::optional<Start> startOnce(const QString &path, const QString &platform,
                               const QString &sessionBus)
{
    DrivenProgram program(path);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!sessionBus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    program.process().setProcessEnvironment(environment);
    const qint64 start = TestSupport::monotonicNs();
    if (!program.start())
        return std::nullopt;
    const auto shown = program.waitFor(QStringLiteral("shown"), 30000);
    const auto painted = program.waitFor(QStringLiteral("painted"), 30000);
    if (!shown || !painted)
        return std::nullopt;
    Start result;
    result.cpuMs = cpuMs(program.pid());
    result.shownMs = double(shown->toLongLong() - start) / NsPerMs;
    result.paintedMs = double(painted->toLongLong() - start) / NsPerMs;
    const qint64 idleAt = start + IdleAfterMs * qint64(NsPerMs);
    const qint64 now = TestSupport::monotonicNs();
    if (idleAt > now)
        QThread::usleep(qulonglong((idleAt - now) / 1000));
    result.idleRssMb = statusField(program.pid(), "VmRSS") / 1024;
    result.threads = sortedThreadNames(program.pid());
    result.idleThreads = int(result.threads.size());
    program.process().terminate();
    program.process().waitForFinished(5000);
    return result;
}

struct Kind {
    Kind(QString name, QString path, QString sessionBus = {})
        : name(std::move(name)), path(std::move(path)), sessionBus(std::move(sessionBus))
    {}

    QString name;
    QString path;
    // The session bus's address it is started with; empty: this process's own.
    QString sessionBus;
    Figures shown, painted, cpu, rss, threads;
    // Per round, against the bare window started in the same round.
    Figures paintedRatio, rssAbove;
    QMap<QString, int> threadSets;
    // Threads, by name, that the bare window started in the same round did not have.
    QStringList extraThreads;
};

bool measure(const QString &platform, int runs, std::vector<Kind> &kinds)
{
    std::printf("### %s\n\n", qPrintable(platform));
    // The bare window is the last kind; the order turns each round. Round 0 fills the caches.
    for (int round = 0; round <= runs; ++round) {
        std::vector<std::optional<Start>> starts(kinds.size());
        for (size_t slot = 0; slot < kinds.size(); ++slot) {
            const size_t k = (slot + size_t(round)) % kinds.size();
            starts[k] = startOnce(kinds[k].path, platform, kinds[k].sessionBus);
            if (!starts[k]) {
                say("%s did not report its first frame on %s\n", qPrintable(kinds[k].path),
                    qPrintable(platform));
                return false;
            }
        }
        if (round == 0)
            continue;
        const Start &bare = *starts.back();
        for (size_t k = 0; k < kinds.size(); ++k) {
            const Start &s = *starts[k];
            Kind &kind = kinds[k];
            kind.shown.add(s.shownMs);
            kind.painted.add(s.paintedMs);
            kind.cpu.add(s.cpuMs);
            kind.rss.add(s.idleRssMb);
            kind.threads.add(s.idleThreads);
            kind.paintedRatio.add(s.paintedMs / bare.paintedMs);
            kind.rssAbove.add(s.idleRssMb - bare.idleRssMb);
            ++kind.threadSets[s.threads.join(QStringLiteral(", "))];
            QStringList bareThreads = bare.threads.mid(1);
            for (const QString &thread : s.threads.mid(1))
                if (!bareThreads.removeOne(thread))
                    kind.extraThreads << thread;
            say("%s round %d, %s: first paint event %.1f ms, frame painted %.1f ms, cpu %.1f ms, "
                "idle %.1f MB, %d threads\n",
                qPrintable(platform), round, qPrintable(kind.name), s.shownMs, s.paintedMs, s.cpuMs,
                s.idleRssMb, s.idleThreads);
        }
    }

    const Kind &bare = kinds.back();
    std::printf("Medians of %d starts each (min – max); ratios and differences are per round, "
                "against the bare window started in the same round.\n\n",
                runs);
    std::printf("| Measure |");
    for (const Kind &kind : kinds)
        std::printf(" %s |", qPrintable(kind.name));
    std::printf("\n|---|");
    for (size_t k = 0; k < kinds.size(); ++k)
        std::printf("---|");
    std::printf("\n");
    const auto row = [&kinds](const char *measure, auto text) {
        std::printf("| %s |", measure);
        for (const Kind &kind : kinds)
            std::printf(" %s |", qPrintable(text(kind)));
        std::printf("\n");
    };
    // A figure with its verdict against the aim; the aims are for a start on the desktop's own
    // bus, so one with a silent bus is shown, not judged. The bare window has neither.
    const auto forProgram = [&bare](const Kind &kind, const QString &text, bool met) {
        if (&kind == &bare)
            return QString();
        if (!kind.sessionBus.isEmpty())
            return text;
        return text + (met ? QStringLiteral(", met") : QStringLiteral(", **not met**"));
    };
    row("Start-up to the first paint event (ms)", [](const Kind &k) { return spread(k.shown, 1); });
    row("Start-up to the first frame painted (ms)",
        [](const Kind &k) { return spread(k.painted, 1); });
    row("Processor time until that frame (ms)", [](const Kind &k) { return spread(k.cpu, 1); });
    row("First frame: program / bare (aim ≤ 1.25)", [&](const Kind &k) {
        return forProgram(k, spread(k.paintedRatio, 3), k.paintedRatio.median() <= 1.25);
    });
    row("Resident memory 2 s after the start (MB)", [](const Kind &k) { return spread(k.rss, 1); });
    row("Resident memory above the bare window (MB, aim ≤ 4)", [&](const Kind &k) {
        return forProgram(k, spread(k.rssAbove, 1), k.rssAbove.median() <= 4);
    });
    row("Threads 2 s after the start, by name", [](const Kind &k) {
        QStringList sets;
        for (auto it = k.threadSets.cbegin(); it != k.threadSets.cend(); ++it)
            sets << QStringLiteral("%1× %2").arg(it.value()).arg(it.key());
        return number(k.threads.median(), 0) + QStringLiteral(": ") +
               sets.join(QStringLiteral("; "));
    });
    row("Threads beyond the bare window's, per start (aim: none)", [&](const Kind &k) {
        if (k.extraThreads.isEmpty())
            return forProgram(k, QStringLiteral("none"), true);
        QStringList names = k.extraThreads;
        names.removeDuplicates();
        QStringList counted;
        for (const QString &name : std::as_const(names))
            counted << QStringLiteral("%1 × %2").arg(name).arg(
                number(double(k.extraThreads.count(name)) / double(runs), 1));
        return forProgram(k, counted.join(QStringLiteral(", ")), false);
    });
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 11;
    QStringList platforms{QStringLiteral("xcb"), QStringLiteral("offscreen")};
    QStringList programs;
    bool silentBusToo = true;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const bool valued = i + 1 < args.size();
        if (args[i] == u"--runs" && valued)
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--platforms" && valued)
            platforms = args[++i].split(u',', Qt::SkipEmptyParts);
        else if (args[i] == u"--program" && valued)
            programs << args[++i];
        else if (args[i] == u"--no-silent-bus")
            silentBusToo = false;
    }
    if (programs.isEmpty())
        programs << QStringLiteral(VANTREL_DRIVEN_PROGRAM);

    // A session bus that takes connections and never answers.
    QTemporaryDir silentDir;
    const SilentSocket silentBus(SilentSocket::Kind::Path,
                                 silentDir.filePath(QStringLiteral("silent-bus")));
    if (!silentBus.isListening()) {
        say("no socket for the silent session bus\n");
        return 1;
    }

    std::printf("Load average at the start: %s\n\n", qPrintable(loadAverage()));
    for (const QString &platform : std::as_const(platforms)) {
        if (platform == u"xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::printf("### xcb\n\nNot measured: no display (DISPLAY is not set; "
                        "scripts/bench.sh runs this under Xvfb).\n\n");
            continue;
        }
        std::vector<Kind> kinds;
        for (const QString &program : std::as_const(programs))
            kinds.emplace_back(programs.size() == 1 ? QStringLiteral("Program")
                                                    : QDir::current().relativeFilePath(program),
                               program);
        for (const QString &program : silentBusToo ? programs : QStringList())
            kinds.emplace_back((programs.size() == 1 ? QStringLiteral("Program")
                                                     : QDir::current().relativeFilePath(program)) +
                                   QStringLiteral(", silent session bus"),
                               program, silentBus.address());
        kinds.emplace_back(QStringLiteral("Bare window"), QStringLiteral(VANTREL_BARE_WINDOW));
        if (!measure(platform, runs, kinds))
            return 1;
    }
    std::printf("Load average at the end: %s\n", qPrintable(loadAverage()));
    return 0;
}
