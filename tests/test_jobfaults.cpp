// The job when the encoder misbehaves or the user repeats a job many times, through the window's
// own controls with our fake encoder: a stop the encoder ignores, a flood of text, and fifty
// start/stop cycles in one program.

#include "conversion/convertstate.h"
#include "conversion/encoderrun.h"
#include "support/clock.h"
#include "support/fakeencoder.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/processendwatch.h"
#include "support/processes.h"
#include "support/realencoder.h"
#include "support/sanitizers.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace TestSupport;

namespace {
// Every descriptor below the lowest free one is in use, so a limit there leaves none to open.
rlim_t lowestFreeDescriptor()
{
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(probe);
    return rlim_t(probe);
}

// Fills the gaps between the descriptors in use, as a program that has opened them one after
// another holds them: a limit at the first free one is then exactly what the program holds. The
// fillers are closed when the result goes.
struct FilledDescriptors {
    FilledDescriptors()
    {
        // Sockets, pipes and event descriptors show as broken links: count every entry.
        const QStringList open =
            QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        int highest = -1;
        for (const QString &name : open)
            highest = std::max(highest, name.toInt());
        // Descriptors come lowest first, so the gaps are filled once one lands above them all.
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            if (fd >= highest) {
                ::close(fd);
                return;
            }
            fillers << fd;
        }
    }
    ~FilledDescriptors()
    {
        for (int fd : std::as_const(fillers))
            ::close(fd);
    }
    QList<int> fillers;
};

const QString StoppedLabel = QStringLiteral("Converting is stopped by the user");
const QString StoppedPanel = QStringLiteral("Status: Converting is stopped by the user");
} // namespace

class TestJobFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void encoderIgnoringStopIsKilledAfterGrace_data();
    void encoderIgnoringStopIsKilledAfterGrace();
    void floodKeepsWindowResponsiveAndMemoryBounded_data();
    void floodKeepsWindowResponsiveAndMemoryBounded();
    void fiftyStartStopCyclesLeaveNothingBehind();
    void guardKilledDuringTheJobStopsIt();
    void refusedResourceIsAFailedStart_data();
    void refusedResourceIsAFailedStart();
    void questionShowsWithoutDescriptors();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestJobFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestJobFaults::cleanup()
{
    QVERIFY(childProcesses().isEmpty());
    QCOMPARE(ConvertState, csIdle);
}

void TestJobFaults::encoderIgnoringStopIsKilledAfterGrace_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Stop clicked") << false;
    QTest::newRow("window closed") << true;
}

void TestJobFaults::encoderIgnoringStopIsKilledAfterGrace()
{
    QFETCH(bool, byClosing);
    const QString input = path(QStringLiteral("stubborn.fake"));
    // The output file written tells that the fake has begun to ignore SIGTERM (the file the
    // program makes for it is empty until then).
    writeFakeScript(input, {QStringLiteral("ignore-term"), QStringLiteral("write-output"),
                            QStringLiteral("sleep 60000")});
    WindowFixture w;
    QSignalSpy ended(&w.form, &TMainForm::jobEnded);
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));
    w.form.show();
    w.driver.click("StartButton");
    // An encoder at idle priority may wait long for a processor on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path(QStringLiteral("out.avi"))).size() > 0, 30000);
    const qint64 encoder = fakePid(input);

    ProcessEndWatch watch(encoder);
    QVERIFY(watch.isValid());
    qint64 endedAtNs = -1;
    connect(&w.form, &TMainForm::jobEnded, this, [&] { endedAtNs = TestSupport::monotonicNs(); });
    const qint64 stopNs = TestSupport::monotonicNs();
    if (byClosing) {
        QCOMPARE(w.driver.closeAndRunProgramLoop(), 0);
    } else {
        w.driver.click("StartButton");
        QVERIFY(ended.wait(10000));
    }
    QVERIFY(watch.endedAtNs());
    const qint64 goneMs = (*watch.endedAtNs() - stopNs) / 1000000;
    const qint64 endedMs = (endedAtNs - stopNs) / 1000000;
    qInfo("encoder ignoring the stop: gone after %lld ms, stopped pair after %lld ms", goneMs,
          endedMs);

    // The grace is given in full, then the encoder is ended by force; the bound leaves room for a
    // busy machine.
    QVERIFY2(goneMs >= EncoderRun::StopGraceMs - 5, qPrintable(QString::number(goneMs)));
    QVERIFY2(goneMs <= 3000, qPrintable(QString::number(goneMs)));
    QVERIFY(endedMs >= goneMs);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(w.driver.statusLabel(), StoppedLabel);
    QCOMPARE(w.driver.statusPanel(), StoppedPanel);
    QVERIFY(w.dialogs.shown().isEmpty());
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(w.driver.inputEdit()->isEnabled());
}

void TestJobFaults::floodKeepsWindowResponsiveAndMemoryBounded_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");

    const QString status =
        QStringLiteral("frame=  100 fps= 25 q=2.0 size=     100kB "
                       "time=00:01:40.00 bitrate=   8.2kbits/s speed=   1x    \\r");
    QTest::newRow("status lines after a duration")
        << QStringList{QStringLiteral("write-output"),
                       QStringLiteral(
                           "say   Duration: 00:10:00.00, start: 0.000000, bitrate: 1 kb/s\\n"),
                       QStringLiteral("flood 80000000 ") + status}
        << 600 << 100;
    // Without a duration the watch looks for one in all the text it gets.
    QTest::newRow("status lines without a duration")
        << QStringList{QStringLiteral("write-output"), QStringLiteral("flood 80000000 ") + status}
        << 100 << 0;
    QTest::newRow("one endless line")
        << QStringList{QStringLiteral("write-output"), QStringLiteral("flood 80000000 Duration: 0")}
        << 100 << 0;
}

void TestJobFaults::floodKeepsWindowResponsiveAndMemoryBounded()
{
    QFETCH(QStringList, script);
    const QString input = path(QStringLiteral("flood.fake"));
    writeFakeScript(input, script);
    WindowFixture w;
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));
    QVERIFY(w.show());

    // A repeating timer stands for everything the window must keep handling: repaints, clicks,
    // the elapsed clock. It is watched while the encoder runs, without the job's fixed pauses.
    QList<qint64> ticks;
    const qint64 baseline = residentKb();
    qint64 peak = baseline;
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, this, [&] {
        ticks << TestSupport::monotonicNs();
        peak = qMax(peak, residentKb());
    });
    tick.start();
    w.driver.click("StartButton");
    const qint64 runStarted = TestSupport::monotonicNs();
    // The encoder starts once the guard is ready, from the event loop.
    QTRY_VERIFY(w.driver.run()->isRunning() || !w.form.jobRunning());
    const ProcessEndWatch encoder(w.driver.run()->processId());
    QVERIFY(encoder.isValid());
    QVERIFY(w.driver.waitJobEnded(120000)); // the encoder is at idle priority
    tick.stop();
    QVERIFY(encoder.endedAtNs());
    const qint64 runEnded = *encoder.endedAtNs();

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is complete"));
    QCOMPARE(w.dialogs.shown().size(), 1);
    QCOMPARE(w.dialogs.shown()[0].text, QStringLiteral("Converting is complete"));
    QTEST(w.driver.progressBar()->maximum(), "maximum");
    QTEST(w.driver.progressBar()->position(), "position");

    // A window that read the whole flood in one go would show one gap as long as the run.
    QList<qint64> during{runStarted};
    for (const qint64 at : std::as_const(ticks))
        if (at > runStarted && at < runEnded)
            during << at;
    during << runEnded;
    qint64 longestGap = 0;
    for (qsizetype i = 1; i < during.size(); ++i)
        longestGap = qMax(longestGap, (during[i] - during[i - 1]) / 1000000);
    const qint64 runMs = (runEnded - runStarted) / 1000000;
    qInfo("80 MB of text: run %lld ms, %lld timer ticks, longest gap %lld ms, memory +%lld kB",
          runMs, qint64(during.size() - 2), longestGap, peak - baseline);
    QVERIFY2(during.size() - 2 >= 3, "the window handled no events during the flood");
    QVERIFY2(longestGap < runMs / 2, qPrintable(QString::number(longestGap)));
    // A copy of the flooded text would take 80 MB at least.
    if (!BuiltWithAddressSanitizer) // its quarantine keeps freed memory resident
        QVERIFY2(peak - baseline < 16 * 1024, qPrintable(QString::number(peak - baseline)));
}

void TestJobFaults::fiftyStartStopCyclesLeaveNothingBehind()
{
    const QString input = path(QStringLiteral("silent.fake"));
    writeFakeScript(input, {QStringLiteral("say   Duration: 00:10:00.00, bitrate: 1 kb/s\\n"),
                            QStringLiteral("sleep 60000")});
    WindowFixture w;
    w.driver.setPaths(input, path(QStringLiteral("out.avi")));
    w.form.show();

    int descriptors = 0;
    qint64 resident = 0;
    for (int cycle = 1; cycle <= 50; ++cycle) {
        QFile::remove(input + QStringLiteral(".pid"));
        w.driver.click("StartButton");
        // An encoder at idle priority may wait long for a processor on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(fakePid(input) > 0, 30000);
        w.driver.click("StartButton");
        QVERIFY(w.driver.waitJobEnded(10000));
        QCOMPARE(w.driver.statusLabel(), StoppedLabel);
        QVERIFY(waitProcessGone(fakePid(input), 2000));
        // The run's process object goes with the event loop's next turn.
        QTRY_VERIFY(w.form.findChildren<QProcess *>().isEmpty());
        if (cycle == 1) {
            // What the first job sets up once (Qt's child reaper, fonts) is not a leak.
            descriptors = openDescriptors();
            resident = residentKb();
        }
    }
    qInfo("after 50 cycles: %d descriptors (%d after the first), memory %+lld kB",
          openDescriptors(), descriptors, residentKb() - resident);
    QCOMPARE(openDescriptors(), descriptors);
    QTRY_VERIFY(childProcesses().isEmpty()); // the last job's guard ends right after its release
    if (!BuiltWithAddressSanitizer)          // its quarantine keeps freed memory resident
        QVERIFY2(residentKb() - resident < 8 * 1024,
                 qPrintable(QString::number(residentKb() - resident)));
    QVERIFY(w.dialogs.shown().isEmpty());
}

void TestJobFaults::guardKilledDuringTheJobStopsIt()
{
    // Killed from outside, the guard was gone for the rest of the job: had the program died then,
    // nothing would have stopped the encoder or brought the old file back.
    const QString input = path(QStringLiteral("clip.fake"));
    writeFakeScript(input, {QStringLiteral("write-output"), QStringLiteral("sleep 60000")});
    const QString output = path(QStringLiteral("old.avi"));
    QVERIFY(writeFile(output, "the only copy"));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(input, output);
    w.driver.click("StartButton");
    // An encoder at idle priority may wait long for a processor on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 0 && fakePid(input) > 0, 30000);
    const QList<qint64> children = childProcesses();
    const auto guard = std::find_if(children.begin(), children.end(), [](qint64 pid) {
        return processName(pid) == u"encoder-guard";
    });
    QVERIFY(guard != children.end());
    QCOMPARE(::kill(pid_t(*guard), SIGKILL), 0);

    QVERIFY(w.driver.waitJobEnded(10000));
    QCOMPARE(w.dialogs.shown().size(), 2);
    QCOMPARE(w.dialogs.shown()[1].text,
             QStringLiteral("Converting failed\nThe encoder's guard ended during the job"));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QVERIFY(!processAlive(fakePid(input)));
    QCOMPARE(readFile(output), QByteArray("the only copy"));
    // Nothing hidden is left: the old file is back under its own name.
    const QStringList hidden = QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files);
    QVERIFY2(std::none_of(hidden.begin(), hidden.end(),
                          [](const QString &name) { return name.startsWith(u'.'); }),
             qPrintable(hidden.join(u' ')));
}

void TestJobFaults::refusedResourceIsAFailedStart_data()
{
    QTest::addColumn<int>("resource");
    // How many more than the program holds when the limit is set: descriptors, or processes.
    QTest::addColumn<int>("room");
    QTest::addColumn<TMainForm::JobStep>("limitedFrom");
    // The box's text when it is the system's word for the refusal; empty: whatever the system
    // said.
    QTest::addColumn<QString>("systemText");
    // Refused while the output's files are made ready (the folder held, the new file made): the
    // job's failure report says so instead of the run's box.
    QTest::addColumn<bool>("outputRefused");
    using Step = TMainForm::JobStep;
    // A start refused for want of a descriptor or a process once ran the encoder without its
    // guard, or left a guard that guarded nothing and never ended, or hid the old file for good.
    // The guard is made first, and needs two descriptors and a process.
    // The guard is made first, and keeps one; the folder and the new file take one each.
    for (int room : {0, 1})
        QTest::addRow("no descriptor for the guard, %d spare", room)
            << int(RLIMIT_NOFILE) << room << Step::Confirmed << qt_error_string(EMFILE) << false;
    QTest::addRow("no descriptor for the new file, 2 spare")
        << int(RLIMIT_NOFILE) << 2 << Step::Confirmed << qt_error_string(EMFILE) << true;
    for (int room : {3, 4})
        QTest::addRow("no descriptor for the encoder, %d spare", room)
            << int(RLIMIT_NOFILE) << room << Step::Confirmed << QString() << false;
    QTest::newRow("no descriptor once the guard is ready")
        << int(RLIMIT_NOFILE) << 0 << Step::GuardReady << qt_error_string(EMFILE) << true;
    QTest::newRow("no descriptor once the old file is aside")
        << int(RLIMIT_NOFILE) << 0 << Step::OldOutputAside << QString() << false;
    QTest::newRow("no process for the guard")
        << int(RLIMIT_NPROC) << 0 << Step::Confirmed << qt_error_string(EAGAIN) << false;
    QTest::newRow("no process once the guard is ready")
        << int(RLIMIT_NPROC) << 0 << Step::GuardReady << QString() << false;
    QTest::newRow("no process once the old file is aside")
        << int(RLIMIT_NPROC) << 0 << Step::OldOutputAside << QString() << false;
}

void TestJobFaults::refusedResourceIsAFailedStart()
{
    QFETCH(int, resource);
    QFETCH(int, room);
    QFETCH(TMainForm::JobStep, limitedFrom);
    QFETCH(QString, systemText);
    QFETCH(bool, outputRefused);
    if (resource == RLIMIT_NPROC && ::geteuid() == 0)
        QSKIP("root ignores the process limit; CI runs this as an ordinary user");
    const QString input = path(QStringLiteral("clip.fake"));
    writeFakeScript(input, {QStringLiteral("write-output")});
    const QString output = path(QStringLiteral("old.avi"));
    QVERIFY(writeFile(output, "the only copy"));
    WindowFixture w;
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(input, output);

    rlimit saved{};
    QCOMPARE(::getrlimit(resource, &saved), 0);
    // From that step until the job has ended: the start is refused, nothing else.
    std::optional<FilledDescriptors> filled;
    const QMetaObject::Connection limiting =
        connect(&w.form, &TMainForm::jobStepReached, this, [&](TMainForm::JobStep step) {
            if (step != limitedFrom)
                return;
            rlimit low = saved;
            // Every process of the user counts, and other programs come and go: none at all.
            if (resource == RLIMIT_NOFILE)
                filled.emplace();
            low.rlim_cur = resource == RLIMIT_NOFILE ? lowestFreeDescriptor() + rlim_t(room) : 1;
            QCOMPARE(::setrlimit(resource, &low), 0);
        });
    // The report must reach the user although the job failed for want of descriptors: a box
    // takes descriptors of its own to be shown (on X11 the window froze waiting for its reply).
    bool boxCouldOpenFile = false;
    w.dialogs.whileShowing([&](const ScriptedDialogs::Shown &shown) {
        if (shown.type == ScriptedDialogs::Type::Question)
            return;
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        boxCouldOpenFile = fd >= 0;
        ::close(fd);
    });
    w.driver.click("StartButton");
    // The run's failure may be reported from the event loop, the limit still in force.
    const bool ended = w.driver.waitJobEnded(10000);
    QCOMPARE(::setrlimit(resource, &saved), 0);
    disconnect(limiting);
    filled.reset();
    w.dialogs.whileShowing({});
    QVERIFY(ended);

    QCOMPARE(w.dialogs.shown().size(), 2);
    if (outputRefused) {
        QCOMPARE(w.dialogs.shown()[1].type, ScriptedDialogs::Type::Message);
        QCOMPARE(w.dialogs.shown()[1].text, QStringLiteral("Converting failed\nCannot replace ") +
                                                output + QStringLiteral(": ") + systemText);
    } else {
        QCOMPARE(w.dialogs.shown()[1].type, ScriptedDialogs::Type::MessageBox);
        QCOMPARE(w.dialogs.shown()[1].caption, QStringLiteral("Could not execute command line"));
        if (systemText.isEmpty())
            QVERIFY(!w.dialogs.shown()[1].text.isEmpty());
        else
            QCOMPARE(w.dialogs.shown()[1].text, systemText);
    }
    QVERIFY(boxCouldOpenFile);
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Error. Converting failed"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Error"));
    QCOMPARE(fakeRuns(input), 0);
    QCOMPARE(readFile(output), QByteArray("the only copy"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("clip.fake"), QStringLiteral("old.avi")}));
    // Nothing left running: no encoder, and no guard, which ends with the job.
    QTRY_VERIFY(childProcesses().isEmpty());

    // The program lives on, and the next job runs.
    w.dialogs.answerNextQuestion(true);
    QVERIFY(w.driver.startAndWait());
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(readFile(output), fakeOutput());
}

void TestJobFaults::questionShowsWithoutDescriptors()
{
    // The question before replacing takes descriptors to be shown as well: with none left, the
    // window froze on X11 before the question appeared, and stayed frozen.
    const QString input = path(QStringLiteral("clip.fake"));
    writeFakeScript(input, {QStringLiteral("write-output")});
    const QString output = path(QStringLiteral("old.avi"));
    QVERIFY(writeFile(output, "the only copy"));
    WindowFixture w;
    w.dialogs.answerNextQuestion(false);
    w.driver.setPaths(input, output);
    bool questionCouldOpenFile = false;
    w.dialogs.whileShowing([&](const ScriptedDialogs::Shown &shown) {
        if (shown.type != ScriptedDialogs::Type::Question)
            return;
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        questionCouldOpenFile = fd >= 0;
        ::close(fd);
    });

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::optional<FilledDescriptors> filled;
    filled.emplace();
    rlimit low = saved;
    low.rlim_cur = lowestFreeDescriptor();
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    w.driver.click("StartButton");
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    filled.reset();
    w.dialogs.whileShowing({});

    QCOMPARE(w.dialogs.shown().size(), 1);
    QCOMPARE(w.dialogs.shown()[0].type, ScriptedDialogs::Type::Question);
    QVERIFY(questionCouldOpenFile);
    QCOMPARE(w.driver.statusLabel(), StoppedLabel);
    QCOMPARE(readFile(output), QByteArray("the only copy"));
    QCOMPARE(fakeRuns(input), 0);
}

QTEST_MAIN(TestJobFaults)
#include "test_jobfaults.moc"
