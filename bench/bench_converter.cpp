// Prints what the converter costs and how fast it reacts, as a table of medians over several runs
// measured side by side in one run of this program:
//   1. the whole job through the window against bare FFmpeg on the same clip, interleaved;
//   2. the program's own processor time as a share of the encoder's;
//   3. stop latency with a busy real encoder, against bare FFmpeg started and stopped the same
//      way, interleaved; with a silent encoder and one that ignores the stop;
//   4. the window's event latency while a job runs;
//   5. resident memory during a job.
// Start-up and the idle window's memory are bench_startup's to measure.
// Usage: bench_converter [--runs N] [--seconds S] [--stop-only]
//   S: bare FFmpeg's time to aim the clip at; --stop-only: the stop figures alone, on a 120 s clip.

#include "bareffmpeg.h"
#include "conversion/encodercontract.h"
#include "conversion/encoderrun.h"
#include "figures.h"
#include "stoppoint.h"
#include "support/clock.h"
#include "support/drivenprogram.h"
#include "support/eventlatencyprobe.h"
#include "support/fakeencoder.h"
#include "support/processendwatch.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <vector>

using namespace TestSupport;
using BareFfmpeg::Priority;

namespace {

// A double, so that dividing by it keeps the fraction: 1500000 ns give 1.5 ms.
constexpr double NsPerMs = 1e6;

// Adds user and system time. With 1 s 500000 µs of user time and 0 s 250000 µs of system time this
// gives 1000 + 750 = 1750 ms.
double cpuMs(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double selfCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return cpuMs(usage);
}

// The system counts a child here only once it has ended and been waited for. A job's share is
// therefore the difference between a reading before its start and one after its end, which also
// takes out the bare runs of earlier slots.
double childrenCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return cpuMs(usage);
}

// Returns the whole line, prefix included, or an empty string when the file cannot be opened or no
// line matches. The caller cuts the prefix off.
QString firstLineOf(const QString &path, const QString &prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(prefix.toLatin1()))
            return QString::fromLocal8Bit(line);
    return {};
}

// The window, driven through its own handlers, its dialogs answered by a script.
class Window final
{
public:
    // Notes the time inside the signal's handler, so that whatever the event loop does before a
    // wait returns is not counted as part of the job.
    Window()
    {
        // Shown as the user sees it: every progress update is painted.
        if (!m_fixture.show())
            qFatal("the window was not shown");
        QObject::connect(&m_fixture.form, &TMainForm::jobEnded,
                         [this] { m_endedAt = TestSupport::monotonicNs(); });
    }

    EncoderRun *run() { return m_fixture.driver.run(); }

    // Clicks Start; true once the encoder runs.
    bool start(const QString &input, const QString &output)
    {
        QFile::remove(output);
        m_fixture.dialogs.clear();
        driver().setPaths(input, output);
        // Reset before the click, so that a value of 0 or more can only come from this job. The
        // wait below relies on it to give up early when the job ends without its encoder ever
        // being seen running; start() then returns false.
        m_endedAt = -1;
        driver().click("StartButton");
        // The encoder is started from the event loop, once the job's guard is ready.
        return QTest::qWaitFor([this] { return run()->isRunning() || m_endedAt >= 0; }, 30000) &&
               run()->isRunning();
    }
    // Waits for the job's final step and returns when it ran (ns).
    qint64 waitEnded(int timeoutMs)
    {
        // The job may already have ended while other code was running the event loop, and its
        // signal would not come a second time; the noted time is then returned at once. A timeout
        // gives -1.
        if (m_endedAt < 0 && !driver().waitJobEnded(timeoutMs))
            return -1;
        return m_endedAt;
    }

    WindowDriver &driver() { return m_fixture.driver; }

private:
    WindowFixture m_fixture;
    qint64 m_endedAt = -1;
};

// One line of the printed table, already formatted as text. Measures without a target leave aim
// and met empty.
struct Row {
    QString measure;
    QString median;
    QString spread;
    QString aim;
    QString met;
};

// met has three states: absent for a measure that has no target, which leaves the cell blank, and
// otherwise yes or a bold no. The caller decides whether the median or the maximum is held against
// the aim.
Row timeRow(const QString &measure, const Figures &f, int decimals, const QString &aim = {},
            std::optional<bool> met = {})
{
    return {measure, number(f.median(), decimals),
            number(f.min(), decimals) + QStringLiteral(" – ") + number(f.max(), decimals), aim,
            met ? (*met ? QStringLiteral("yes") : QStringLiteral("**no**")) : QString()};
}

// Carries one run of the benchmark. exec() finds the encoder and makes the clip, then calls the
// measures in turn; they append their results to m_rows, and print() writes the table at the end.
// The clip must exist before any measure runs, as they all convert it. A step that fails in the
// middle of a measure ends the program through qFatal, so no table is printed from partial
// figures.
class Bench
{
public:
    Bench(int runs, double seconds, bool stopOnly)
        : m_runs(runs), m_seconds(seconds), m_stopOnly(stopOnly)
    {}
    int exec();

private:
    bool makeClip();
    void overhead();
    void eventLatency();
    void stopLatency();
    void busyStops();
    void memoryDuringJob();
    double bareConversionMs(const QString &output, Priority priority);
    // begin waits until the started encoder is ready to be stopped and says whether it got there;
    // input supplies the file for each round. The last two collect, per round, the time to the
    // encoder's exit and the time to the job's final step.
    void stopCase(const QString &name, const std::function<bool(Window &)> &begin,
                  const std::function<QString()> &input, Figures &encoderEnd, Figures &pair);
    void print() const;

    int m_runs;
    double m_seconds;
    bool m_stopOnly = false;
    // Holds the clips, the fake scripts and the outputs, and removes them when the bench is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_ffmpeg;
    QString m_clip;
    QString m_clipText;
    QString m_machine;
    std::vector<Row> m_rows;
};

// Test pictures and a tone, stored as H.264 and AAC, as a camera or a download would have it.
bool generateTestClip(const QString &path, double seconds)
{
    // Picture and tone get the same length, written with one decimal.
    const QString length = number(seconds, 1);
    return generateClip(
        path, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=1280x720:rate=25:duration=") + length,
               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("sine=frequency=440:duration=") + length, QStringLiteral("-c:v"),
               QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
               QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
}

// Chooses a clip length that bare FFmpeg should need about m_seconds to convert on this machine,
// then generates it as m_clip. The bench thus takes a similar time on slow and fast machines.
bool Bench::makeClip()
{
    const auto generate = generateTestClip;
    // Two sample lengths give FFmpeg's fixed start-up cost apart from its time per second of clip.
    const auto bareMs = [this, &generate](double seconds) {
        const QString sample = m_dir.filePath(QStringLiteral("sample.mkv"));
        const QString out = m_dir.filePath(QStringLiteral("sample.avi"));
        if (!generate(sample, seconds))
            qFatal("cannot generate a clip");
        BareFfmpeg::convert(m_ffmpeg, sample, out, Priority::Normal); // warms the caches
        Figures bare;
        for (int i = 0; i < 2; ++i)
            bare.add(BareFfmpeg::convert(m_ffmpeg, sample, out, Priority::Normal).wallMs);
        // The faster of the two runs is the one least disturbed by other load.
        return bare.min();
    };
    // Fits a straight line through the two samples. If 5 s of clip take 700 ms and 30 s take 3200
    // ms, each second costs 2500 / 25 = 100 ms and the start-up 700 - 500 = 200 ms. An aim of 10 s
    // then gives (10000 - 200) / 100 = 98 s of clip. The result is kept between 5 s and one hour.
    constexpr double Short = 5, Long = 30;
    const double shortMs = bareMs(Short), longMs = bareMs(Long);
    const double perSecond = (longMs - shortMs) / (Long - Short);
    const double fixed = shortMs - perSecond * Short;
    const double length = std::clamp((m_seconds * 1000 - fixed) / perSecond, Short, 3600.0);
    say("calibration: %.0f ms per second of clip plus %.0f ms; the clip will be %.0f s long\n",
        perSecond, fixed, length);
    m_clip = m_dir.filePath(QStringLiteral("clip.mkv"));
    // The text rounds to whole seconds, while the clip itself is cut to a tenth.
    m_clipText = QStringLiteral("%1 s of 1280x720 25 fps H.264 + AAC (lavfi testsrc2 + sine)")
                     .arg(number(length, 0));
    return generate(m_clip, length);
}

// Converts the same clip three ways in every round: through the window, bare at normal priority
// and bare at the program's priority. Comparing within a round lets slow changes in the machine's
// load fall on all three alike.
void Bench::overhead()
{
    const QString output = m_dir.filePath(QStringLiteral("out.avi"));
    Window window;
    Figures program, bare, bareIdle, ratio, ratioIdle, encoderRatio, outside, share, encoderCpu;
    for (int round = 0; round < m_runs; ++round) {
        double programMs = 0, encoderMs = 0, bareMs = 0, bareIdleMs = 0;
        // The order turns each round, so that no kind always runs first or last.
        for (int slot = 0; slot < 3; ++slot) {
            // Round 0 runs the cases as 0, 1, 2, round 1 as 1, 2, 0 and round 2 as 2, 0, 1; then
            // the pattern repeats.
            switch ((round + slot) % 3) {
            case 0: {
                // Both processor readings are taken before the click, so that the program's share
                // includes its work to set the job up.
                const double self = selfCpuMs(), children = childrenCpuMs();
                const qint64 start = TestSupport::monotonicNs();
                if (!window.start(m_clip, output))
                    qFatal("the program did not start the encoder");
                // start() returns once the encoder has been started.
                const qint64 encoderStarted = TestSupport::monotonicNs();
                // Opened while the encoder is running, because its pid means nothing once it has
                // exited and been reaped. The watch still gives the end time after the job is
                // over.
                const ProcessEndWatch encoder(window.run()->processId());
                const qint64 ended = window.waitEnded(600000);
                // All three must hold: the job's end was seen, the encoder's end was seen and the
                // window reports success. A failed conversion would otherwise pass as a fast one.
                if (ended < 0 || !encoder.endedAtNs() ||
                    window.driver().statusLabel() != u"Converting is complete")
                    qFatal("the program's job did not complete");
                programMs = double(ended - start) / NsPerMs;
                encoderMs = double(*encoder.endedAtNs() - encoderStarted) / NsPerMs;
                // What remains is the time before the encoder was seen running and after it
                // exited. A job of 10300 ms around an encoder that lived 10050 ms adds 250 ms.
                outside.add(programMs - encoderMs);
                const double selfUsed = selfCpuMs() - self;
                // Read after the job has ended, when the encoder has been reaped and its time has
                // reached the children's total. Anything else reaped during the job is counted
                // with it.
                const double encoderUsed = childrenCpuMs() - children;
                share.add(100.0 * selfUsed / encoderUsed);
                encoderCpu.add(encoderUsed / 1000.0);
                break;
            }
            case 1:
                bareMs = bareConversionMs(output, Priority::Normal);
                break;
            case 2:
                bareIdleMs = bareConversionMs(output, Priority::Program);
                break;
            }
        }
        say("overhead round %d: program %.0f ms (encoder %.0f ms), bare %.0f ms, bare idle %.0f "
            "ms\n",
            round + 1, programMs, encoderMs, bareMs, bareIdleMs);
        program.add(programMs / 1000);
        bare.add(bareMs / 1000);
        bareIdle.add(bareIdleMs / 1000);
        // The ratio is formed in each round and the median is taken over the ratios, not over the
        // times. With 10300 ms against 10000 ms a round gives 1.03, which just meets the aim.
        ratio.add(programMs / bareMs);
        ratioIdle.add(programMs / bareIdleMs);
        encoderRatio.add(encoderMs / bareMs);
    }
    m_rows.push_back(
        timeRow(QStringLiteral("Bare `ffmpeg -i IN -c:v mpeg4 -vtag xvid OUT.avi` (s)"), bare, 2));
    m_rows.push_back(
        timeRow(QStringLiteral("Same, at the program's encoder priority (s)"), bareIdle, 2));
    m_rows.push_back(
        timeRow(QStringLiteral("Program: Start click to the completion texts (s)"), program, 2));
    m_rows.push_back(timeRow(QStringLiteral("Ratio program / bare (per round)"), ratio, 3,
                             QStringLiteral("≤ 1.03"), ratio.median() <= 1.03));
    m_rows.push_back(
        timeRow(QStringLiteral("Ratio program / bare at the same priority"), ratioIdle, 3));
    m_rows.push_back(
        timeRow(QStringLiteral("Ratio encoder's life in the program / bare"), encoderRatio, 3));
    m_rows.push_back(timeRow(QStringLiteral("Program's own time per job, outside the encoder's "
                                            "life (ms)"),
                             outside, 1));
    m_rows.push_back(timeRow(QStringLiteral("Encoder CPU time per job (s)"), encoderCpu, 2));
    m_rows.push_back(timeRow(QStringLiteral("Program CPU / encoder CPU (%)"), share, 2,
                             QStringLiteral("< 1 %"), share.median() < 1.0));
}

// Ends the bench on a failed conversion, because its short time would make bare FFmpeg look faster
// than it is.
double Bench::bareConversionMs(const QString &output, Priority priority)
{
    const BareFfmpeg::Conversion conversion =
        BareFfmpeg::convert(m_ffmpeg, m_clip, output, priority);
    if (!conversion.ok)
        qFatal("bare ffmpeg failed");
    return conversion.wallMs;
}

// Samples how late the window's event loop answers while an encoder runs. One window and one probe
// serve all rounds, so the probe is cleared at the start of each.
void Bench::eventLatency()
{
    const QString output = m_dir.filePath(QStringLiteral("latency.avi"));
    Window window;
    EventLatencyProbe probe;
    Figures pooled, perRunP99;
    for (int round = 0; round < m_runs; ++round) {
        probe.clear();
        probe.start();
        if (!window.start(m_clip, output))
            qFatal("the program did not start the encoder");
        // From the moment the click returns until the encoder ends; the job's two fixed 100 ms
        // pauses lie outside, by design.
        const qint64 from = TestSupport::monotonicNs();
        // The watch supplies the upper end of the interval, so samples taken during the job's
        // closing steps can be left out below.
        const ProcessEndWatch encoder(window.run()->processId());
        if (window.waitEnded(600000) < 0 || !encoder.endedAtNs())
            qFatal("the program's job did not end");
        probe.stop();
        Figures run;
        // Each delay goes into the round's own figures and into the pool of all rounds. The pool
        // gives the values in the table and decides whether the aim is met; the rounds show how
        // far the 99th percentile moves between runs.
        for (double delay : probe.delays(from, *encoder.endedAtNs())) {
            run.add(delay);
            pooled.add(delay);
        }
        perRunP99.add(run.at(0.99));
        say("event latency round %d: %zu samples, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
            round + 1, run.values.size(), run.median(), run.at(0.99), run.max());
    }
    // Built by hand instead of with timeRow, because the median cell holds three values and the
    // spread cell describes another set of figures.
    m_rows.push_back({QStringLiteral("Event latency during a job, p50 / p99 / max of %1 samples "
                                     "(ms)")
                          .arg(pooled.values.size()),
                      number(pooled.median(), 2) + QStringLiteral(" / ") +
                          number(pooled.at(0.99), 2) + QStringLiteral(" / ") +
                          number(pooled.max(), 1),
                      QStringLiteral("p99 per run: ") + number(perRunP99.min(), 2) +
                          QStringLiteral(" – ") + number(perRunP99.max(), 2),
                      QStringLiteral("p99 < 50 ms"),
                      pooled.at(0.99) < 50 ? QStringLiteral("yes") : QStringLiteral("**no**")});
}

// Repeats one kind of stop m_runs times through the same window and adds two times per round to
// the caller's figures. It suits encoders that begin can tell are ready; the busy real encoder has
// its own loop in busyStops(), which interleaves bare FFmpeg.
void Bench::stopCase(const QString &name, const std::function<bool(Window &)> &begin,
                     const std::function<QString()> &input, Figures &encoderEnd, Figures &pair)
{
    Window window;
    const QString output = m_dir.filePath(QStringLiteral("stopped.avi"));
    for (int round = 0; round < m_runs; ++round) {
        const QString in = input();
        // begin is called only when the start succeeded, as it waits for signs of a running
        // encoder.
        if (!window.start(in, output) || !begin(window))
            qFatal("%s: the encoder did not get going", qPrintable(name));
        // Must come before the click: afterwards the encoder may be gone and its pid with it.
        const ProcessEndWatch encoder(window.run()->processId());
        const qint64 click = TestSupport::monotonicNs();
        // The button that starts a job also stops the one that is running.
        window.driver().click("StartButton");
        const qint64 ended = window.waitEnded(10000);
        if (ended < 0 || !encoder.endedAtNs() ||
            window.driver().statusLabel() != u"Converting is stopped by the user")
            qFatal("%s: the stop did not end the job", qPrintable(name));
        // Both times count from the click. The encoder's exit comes first, and the second figure
        // also covers what the program still does before the job's final step.
        encoderEnd.add(double(*encoder.endedAtNs() - click) / NsPerMs);
        pair.add(double(ended - click) / NsPerMs);
        say("%s round %d: encoder gone after %.1f ms, stopped pair after %.1f ms\n",
            qPrintable(name), round + 1, encoderEnd.values.back(), pair.values.back());
    }
}

void Bench::busyStops()
{
    // A real conversion well under way, stopped through the window and, in the same rounds, bare
    // FFmpeg stopped the same way at normal priority and at the program's.
    Window window;
    const QString output = m_dir.filePath(QStringLiteral("stopped.avi"));
    const QString bareOutput = m_dir.filePath(QStringLiteral("bare-stopped.avi"));
    Figures programEnd, programPair, bare, bareIdle, added, addedIdle;
    int kills = 0;
    for (int round = 0; round < m_runs; ++round) {
        double programMs = 0, bareMs = 0, bareIdleMs = 0;
        bool killed = false;
        // The phase changes with the round but is shared by its three cases. FFmpeg's answer to a
        // stop may depend on what it is doing at that moment, so only stops at the same phase are
        // compared.
        const int phaseMs = stopPhaseMs(round);
        // The order turns each round, so that no kind always runs first or last.
        for (int slot = 0; slot < 3; ++slot) {
            switch ((round + slot) % 3) {
            case 0: {
                if (!window.start(m_clip, output))
                    qFatal("busy stop: the encoder did not start");
                const ProcessEndWatch encoder(window.run()->processId());
                // The run's process, to see when the encoder's text arrives.
                auto *process = window.run()->findChild<QProcess *>();
                // -1 stands for no text yet.
                qint64 lastText = -1;
                // This handler notes only the time and reads nothing, leaving the text to the run
                // itself.
                const QMetaObject::Connection noting =
                    QObject::connect(process, &QProcess::readyReadStandardOutput,
                                     [&lastText] { lastText = TestSupport::monotonicNs(); });
                // qWait keeps the event loop turning, without which neither the encoder's text nor
                // the handler above would be served.
                const bool going = reachStopPoint({output, [&] { return lastText; },
                                                   [&] { return encoder.endedAtNs().has_value(); },
                                                   [] { QTest::qWait(1); }},
                                                  phaseMs);
                // The handler refers to lastText, a local of this case, so it must not outlive the
                // block. It is also no longer needed once the stop point is reached.
                QObject::disconnect(noting);
                if (!going)
                    qFatal("busy stop: the encoder did not get going");
                // Attached before the click, so that the run's end cannot slip past. The signal's
                // first argument is the outcome, which tells a polite exit from a kill.
                QSignalSpy runEnded(window.run(), &EncoderRun::finished);
                const qint64 click = TestSupport::monotonicNs();
                window.driver().click("StartButton");
                const qint64 ended = window.waitEnded(10000);
                // Ended by the kill after the grace: FFmpeg had no time to close its file.
                killed = !runEnded.isEmpty() &&
                         runEnded.constFirst().constFirst().value<RunOutcome>().ending ==
                             RunOutcome::Ending::KilledAfterGrace;
                kills += killed ? 1 : 0;
                if (ended < 0 || !encoder.endedAtNs() ||
                    window.driver().statusLabel() != u"Converting is stopped by the user")
                    qFatal("busy stop: the stop did not end the job");
                programMs = double(*encoder.endedAtNs() - click) / NsPerMs;
                programEnd.add(programMs);
                programPair.add(double(ended - click) / NsPerMs);
                break;
            }
            case 1:
                bareMs = BareFfmpeg::stop(m_ffmpeg, m_clip, bareOutput, Priority::Normal, phaseMs);
                break;
            case 2:
                bareIdleMs =
                    BareFfmpeg::stop(m_ffmpeg, m_clip, bareOutput, Priority::Program, phaseMs);
                break;
            }
        }
        // A bare stop returns -1 when its encoder never reached the stop point. That must not
        // enter the figures as a time.
        if (bareMs < 0 || bareIdleMs < 0)
            qFatal("busy stop: bare ffmpeg did not get going");
        bare.add(bareMs);
        bareIdle.add(bareIdleMs);
        // Subtracted within the round, so both sides share phase and load. A stop of 48 ms in the
        // program against 30 ms bare adds 18 ms.
        added.add(programMs - bareMs);
        addedIdle.add(programMs - bareIdleMs);
        say("busy stop round %d, %d ms after a status text: program's encoder gone after %.1f ms "
            "(stopped pair %.1f ms%s), bare %.1f ms, bare at the program's priority %.1f ms\n",
            round + 1, phaseMs, programMs, programPair.values.back(), killed ? ", killed" : "",
            bareMs, bareIdleMs);
    }
    // Judged by the slowest round, since the limit holds for every stop; the comparison with bare
    // FFmpeg further down is judged by its median.
    m_rows.push_back(timeRow(QStringLiteral("Stop → encoder gone, busy real encoder (ms)"),
                             programEnd, 1, QStringLiteral("all < 1100"), programEnd.max() < 1100));
    m_rows.push_back(
        timeRow(QStringLiteral("Stop → stopped pair, busy real encoder (ms)"), programPair, 1));
    m_rows.push_back({QStringLiteral("Busy stops that needed the kill after the grace"),
                      QStringLiteral("%1 of %2").arg(kills).arg(m_runs), QString(),
                      QStringLiteral("none"),
                      kills == 0 ? QStringLiteral("yes") : QStringLiteral("**no**")});
    m_rows.push_back(timeRow(QStringLiteral("Bare FFmpeg started and stopped the same way: "
                                            "SIGTERM → gone (ms)"),
                             bare, 1));
    m_rows.push_back(
        timeRow(QStringLiteral("Same, at the program's encoder priority (ms)"), bareIdle, 1));
    m_rows.push_back(timeRow(QStringLiteral("Program's stop minus bare FFmpeg's, per round (ms)"),
                             added, 1, QStringLiteral("≤ 30"), added.median() <= 30));
    m_rows.push_back(timeRow(QStringLiteral("Program's stop minus bare FFmpeg's at the same "
                                            "priority, per round (ms)"),
                             addedIdle, 1));
}

// Measures the real encoder first, while the PATH still leads to it, and then swaps in the fake
// for the silent and the stubborn case.
void Bench::stopLatency()
{
    busyStops();

    Figures silentEnd, silentPair, stubbornEnd, stubbornPair;
    const QString output = m_dir.filePath(QStringLiteral("stopped.avi"));
    // Silent and stubborn: our fake encoder, found on the PATH as the program would find it.
    const QByteArray path = qgetenv("PATH");
    // Put in front of the old PATH, so that the fake is found before the real encoder while
    // everything else is still found. It must be in place before stopCase() starts its jobs.
    qputenv("PATH", QByteArray(VANTREL_FAKE_ENCODER_DIR ":") + path);
    int counter = 0;
    // Writes a new script for each call and returns its path as the job's input. The counter runs
    // on through both cases: with 5 runs the silent one uses fake1 to fake5 and the stubborn one
    // fake6 to fake10.
    const auto fake = [this, &counter](const QStringList &script) {
        const QString input = m_dir.filePath(QStringLiteral("fake%1.fake").arg(++counter));
        writeFakeScript(input, script);
        return input;
    };
    // The fakes write into the output file once their script has set them up, ignoring SIGTERM
    // included; a stop before that would meet a fake that had not yet begun to ignore it. The
    // file itself is there from the start: the program makes it for the encoder.
    const auto running = [&output](Window &) {
        // Ten seconds from now, kept in whole nanoseconds: 10000 times 1000000.
        const qint64 deadline = TestSupport::monotonicNs() + 10000 * qint64(NsPerMs);
        // A new QFileInfo is made on each pass, because an existing one may keep the size it read
        // first. A missing file also counts as size 0.
        while (QFileInfo(output).size() == 0 && TestSupport::monotonicNs() < deadline)
            QTest::qWait(5);
        return QFileInfo(output).size() > 0;
    };
    stopCase(
        QStringLiteral("silent stop"), running,
        [&] {
            return fake({QStringLiteral("write-output"), QStringLiteral("sleep 60000")});
        },
        silentEnd, silentPair);
    stopCase(
        QStringLiteral("stubborn stop"), running,
        [&] {
            // The order of the script matters: SIGTERM is ignored before the output is written, so
            // a file with content proves that the fake will no longer react to it.
            return fake({QStringLiteral("ignore-term"), QStringLiteral("write-output"),
                         QStringLiteral("sleep 60000")});
        },
        stubbornEnd, stubbornPair);
    // Put back so that the memory measure, whose program inherits this environment, finds the real
    // encoder again.
    qputenv("PATH", path);

    // Judged by the slowest round. An encoder that ignores the stop is killed at 1000 ms, so the
    // limit leaves 100 ms for the kill to take effect.
    const auto within = [](const Figures &f) { return f.max() < 1100; };
    m_rows.push_back(timeRow(QStringLiteral("Stop → encoder gone, silent encoder (ms)"), silentEnd,
                             1, QStringLiteral("all < 1100"), within(silentEnd)));
    m_rows.push_back(
        timeRow(QStringLiteral("Stop → stopped pair, silent encoder (ms)"), silentPair, 1));
    m_rows.push_back(timeRow(QStringLiteral("Stop → encoder gone, encoder ignoring the stop (ms)"),
                             stubbornEnd, 1, QStringLiteral("all < 1100 (killed at 1000)"),
                             within(stubbornEnd)));
    m_rows.push_back(timeRow(QStringLiteral("Stop → stopped pair, encoder ignoring the stop (ms)"),
                             stubbornPair, 1));
}

// Uses a separate program for each round, so that neither the memory of this bench nor what an
// earlier job left behind is counted.
void Bench::memoryDuringJob()
{
    Figures jobRss;
    for (int round = 0; round < m_runs; ++round) {
        DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
        const QString output = m_dir.filePath(QStringLiteral("rss.avi"));
        QFile::remove(output);
        if (program.startJob(m_clip, output) <= 0)
            qFatal("the driven program did not start the encoder");
        QThread::msleep(2000); // well into the job, the progress shown many times over
        program.send(QStringLiteral("rss"));
        // The program's answer is divided by 1024 to give the MB of the table: 61440 becomes 60.0.
        jobRss.add(program.waitFor(QStringLiteral("rss"), 5000).value_or(QString()).toDouble() /
                   1024);
        program.send(QStringLiteral("close"));
        // Waits for the program to go before the next round starts another.
        program.process().waitForFinished(10000);
        say("memory during a job, round %d: %.1f MB\n", round + 1, jobRss.values.back());
    }
    m_rows.push_back(timeRow(QStringLiteral("Resident memory during a job (MB)"), jobRss, 1));
}

// Writes the collected rows as a Markdown table, below the description of the machine and the
// clip. The load is read again here, so that it can be compared with the one noted at the start.
void Bench::print() const
{
    std::printf("%s\n\n", qPrintable(m_machine));
    std::printf("Clip: %s. Medians of %d runs; spread is min – max.\n\n", qPrintable(m_clipText),
                m_runs);
    std::printf("| Measure | Median | Spread | Aim | Met |\n|---|---|---|---|---|\n");
    for (const Row &row : m_rows)
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(row.measure), qPrintable(row.median),
                    qPrintable(row.spread), qPrintable(row.aim), qPrintable(row.met));
    std::printf("\nLoad average at the end: %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);
}

// Returns the exit code of the program: 1 when the encoder, the temporary folder or the clip is
// lacking, 0 once the table is printed.
int Bench::exec()
{
    // The encoder the program's job finds.
    m_ffmpeg = EncoderContract::locate(EncoderContract::programFolder());
    if (m_ffmpeg.isEmpty() || !m_dir.isValid()) {
        say("%s\n", "needs Debian's ffmpeg on the PATH and a temporary folder");
        return 1;
    }
    utsname system{};
    ::uname(&system);
    QString ffmpegVersion;
    {
        QProcess version;
        version.start(m_ffmpeg, {QStringLiteral("-version")});
        version.waitForFinished();
        ffmpegVersion = QString::fromLocal8Bit(version.readAllStandardOutput())
                            .section(u'\n', 0, 0)
                            .section(QStringLiteral(" Copyright"), 0, 0);
    }
    // The section after the first colon drops the field's name but keeps any later colon in the
    // processor's name. The texts are passed in a single arg() call, so a percent sign inside one
    // of them cannot be taken for a placeholder.
    m_machine = QStringLiteral("Machine: %1 processors, %2, Linux %3, load average at the start "
                               "%4; %5; %6")
                    .arg(QThread::idealThreadCount())
                    .arg(firstLineOf(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"))
                             .section(u':', 1)
                             .trimmed(),
                         QString::fromLatin1(system.release), loadAverage(), ffmpegVersion,
                         QDateTime::currentDateTime().toString(Qt::ISODate));
    say("%s\n", qPrintable(m_machine));
    // Here the clip has a fixed length, so no calibration runs and m_seconds has no effect.
    if (m_stopOnly) {
        m_clip = m_dir.filePath(QStringLiteral("clip.mkv"));
        m_clipText = QStringLiteral("120 s of 1280x720 25 fps H.264 + AAC (lavfi testsrc2 + sine)");
        if (!generateTestClip(m_clip, 120))
            return 1;
        stopLatency();
        print();
        return 0;
    }
    if (!makeClip())
        return 1;
    overhead();
    eventLatency();
    stopLatency();
    memoryDuringJob();
    print();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is built, since that is when Qt picks its platform plugin. A
    // platform chosen by the user is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    double seconds = 10;
    bool stopOnly = false;
    // Read through Qt after QApplication has taken out the options it handles itself.
    const QStringList args = QCoreApplication::arguments();
    // An option that needs a value is ignored when it comes last. Text that is not a number
    // converts to 0 and is raised to the minimum, so "--runs abc" gives 1 run and "--seconds 0.2"
    // gives 1 s.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--stop-only")
            stopOnly = true;
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--seconds" && i + 1 < args.size())
            seconds = std::max(1.0, args[++i].toDouble());
    }
    return Bench(runs, seconds, stopOnly).exec();
}
