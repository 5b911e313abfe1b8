// The program's entry on the desktop's task bar or dock, heard on a session bus of the test's own
// as a dock hears it: the entry at its pace alone, the window's job endings with our fake encoder,
// and the whole program converting with Debian's FFmpeg as a bus monitor shows it.

#include "support/busmonitor.h"
#include "support/drivenprogram.h"
#include "support/fakedesktop.h"
#include "support/fakeencoder.h"
#include "support/jobendings.h"
#include "support/launcherlistener.h"
#include "support/privatebus.h"
#include "support/processes.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/testbuses.h"
#include "support/windowfixture.h"
#include "ui/desktop/jobondesktop.h"
#include "ui/desktop/linux/desktopbus.h"
#include "ui/desktop/linux/taskbarprogresslinux.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

namespace {
// Long enough after the last signal that a trailing send, due one gap later, would have come.
constexpr int QuietMs = ProgressPace::MinimumGapMs + 150;
const QString AppId = QStringLiteral("com.vantrel.AviConverter");
const QString EntryUri = QStringLiteral("application://com.vantrel.AviConverter.desktop");
const QString EntryPath = QStringLiteral("/com/vantrel/AviConverter");

// An update as a row states it: "shown 0.25" or "hidden 1".
QString described(const LauncherListener::Update &update)
{
    return (update.visible() ? QStringLiteral("shown ") : QStringLiteral("hidden ")) +
           QString::number(update.progress());
}

QStringList described(const QList<LauncherListener::Update> &updates)
{
    QStringList lines;
    for (const auto &update : updates)
        lines << described(update);
    return lines;
}

} // namespace

class TestTaskbarProgressLinux : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void progressSignalNamesEntryAndFraction_data();
    void progressSignalNamesEntryAndFraction();
    void quickMovesGiveOneSignalThenTheLast();
    void steadyMovementKeepsToFourSignalsASecond();
    void endHidesOnlyWhatWasShown_data();
    void endHidesOnlyWhatWasShown();
    void attentionOnlyForAnUnseenEnding_data();
    void attentionOnlyForAnUnseenEnding();

    void jobEndingsOnTheEntry_data();
    void jobEndingsOnTheEntry();
    void busIsJoinedOnlyOnceAJobRuns();
    void realConversionAsABusMonitorSeesIt();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Waits until the entry's own connection has delivered everything it sent.
    bool drain() { return m_listener->drain(QDBusConnection::sessionBus()); }
    // The progress of the latest update; -1 before any.
    double lastProgress() const
    {
        const auto &updates = m_listener->updates();
        return updates.isEmpty() ? -1 : updates.constLast().progress();
    }
    void verifyEveryUpdateNamesTheEntry() const;
    QProcessEnvironment programEnvironment(bool fakeEncoder) const;

    TestBuses m_buses;
    // The entries' bus, joined once for all of them.
    std::unique_ptr<DesktopBus> m_sessionBus;
    QTemporaryDir m_dir;
    std::unique_ptr<LauncherListener> m_listener;
};

void TestTaskbarProgressLinux::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Before anything here asks for the session bus: the private one is this process's only bus.
    // The jobs here ask for sleep to be kept away; the machine's own logind stays out of it.
    QVERIFY2(m_buses.start(TestBuses::System::None), "the private session bus did not start");
    m_sessionBus = std::make_unique<DesktopBus>(DesktopBus::Kind::Session);
    QVERIFY(joinBus(*m_sessionBus));
}

void TestTaskbarProgressLinux::init()
{
    m_listener = std::make_unique<LauncherListener>(m_buses.sessionAddress());
    QVERIFY(m_listener->isListening());
}

void TestTaskbarProgressLinux::cleanup()
{
    m_listener.reset();
    QCOMPARE(childProcesses(), QList<qint64>{m_buses.session().pid()});
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestTaskbarProgressLinux::verifyEveryUpdateNamesTheEntry() const
{
    for (const auto &update : m_listener->updates()) {
        QCOMPARE(update.path, EntryPath);
        QCOMPARE(update.signature, QStringLiteral("sa{sv}"));
        QCOMPARE(update.uri, EntryUri);
        QCOMPARE(update.properties.keys(),
                 (QStringList{QStringLiteral("progress"), QStringLiteral("progress-visible")}));
        QCOMPARE(update.properties.value(QStringLiteral("progress")).typeId(), QMetaType::Double);
        QCOMPARE(update.properties.value(QStringLiteral("progress-visible")).typeId(),
                 QMetaType::Bool);
    }
}

void TestTaskbarProgressLinux::progressSignalNamesEntryAndFraction_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("first second") << 1LL << 100LL << QStringList{"shown 0.01"};
    QTest::newRow("half way") << 30LL << 60LL << QStringList{"shown 0.5"};
    QTest::newRow("the end") << 5025LL << 5025LL << QStringList{"shown 1"};
    // The encoder's clock may run past the duration it announced.
    QTest::newRow("past the duration") << 130LL << 120LL << QStringList{"shown 1"};
    QTest::newRow("unknown duration") << 10LL << 0LL << QStringList{};
}

void TestTaskbarProgressLinux::progressSignalNamesEntryAndFraction()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    TaskbarProgressLinux entry(AppId, *m_sessionBus);
    ProgressPace pace(entry);

    pace.showProgress(position, duration);

    QVERIFY(drain());
    QTEST(described(m_listener->updates()), "expected");
    verifyEveryUpdateNamesTheEntry();
}

void TestTaskbarProgressLinux::quickMovesGiveOneSignalThenTheLast()
{
    TaskbarProgressLinux entry(AppId, *m_sessionBus);
    ProgressPace pace(entry);
    for (qint64 position : {10, 20, 30, 40})
        pace.showProgress(position, 100);
    QVERIFY(drain());
    QCOMPARE(described(m_listener->updates()), QStringList{"shown 0.1"});

    // The last position is sent once the 250 ms are over, and nothing follows it.
    QTRY_COMPARE(m_listener->updates().size(), 2);
    QTest::qWait(QuietMs);
    QVERIFY(drain());
    QCOMPARE(described(m_listener->updates()), (QStringList{"shown 0.1", "shown 0.4"}));

    // A bar that stays put sends nothing; one that moves after a quiet spell is sent at once.
    pace.showProgress(40, 100);
    QVERIFY(drain());
    QCOMPARE(m_listener->updates().size(), 2);
    pace.showProgress(50, 100);
    QVERIFY(drain());
    QCOMPARE(described(m_listener->updates()),
             (QStringList{"shown 0.1", "shown 0.4", "shown 0.5"}));
    verifyEveryUpdateNamesTheEntry();
}

void TestTaskbarProgressLinux::steadyMovementKeepsToFourSignalsASecond()
{
    TaskbarProgressLinux entry(AppId, *m_sessionBus);
    ProgressPace pace(entry);
    QElapsedTimer moving;
    moving.start();
    constexpr int Positions = 75;
    for (int position = 1; position <= Positions; ++position) {
        pace.showProgress(position, Positions);
        QTest::qWait(20);
    }
    const qint64 movingMs = moving.elapsed();
    QTRY_COMPARE(lastProgress(), 1.0);
    QTest::qWait(QuietMs);
    QVERIFY(drain());

    const auto &updates = m_listener->updates();
    qInfo("%d positions over %lld ms gave %lld signals", Positions, movingMs,
          qint64(updates.size()));
    // One at once, then at most one in every 250 ms the bar moved, then the trailing last one.
    QVERIFY2(updates.size() <= movingMs / 250 + 2, qPrintable(described(updates).join(u", ")));
    // A bar that keeps moving keeps being sent.
    QVERIFY2(updates.size() >= 4, qPrintable(described(updates).join(u", ")));
    for (qsizetype i = 1; i < updates.size(); ++i)
        QVERIFY(updates[i].progress() > updates[i - 1].progress());
    verifyEveryUpdateNamesTheEntry();
}

void TestTaskbarProgressLinux::endHidesOnlyWhatWasShown_data()
{
    // Steps: "show POSITION DURATION", "end", "wait MS".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("shown, then ended")
        << QStringList{"show 25 100", "end"} << QStringList{"shown 0.25", "hidden 0.25"};
    // The trailing send of 0.2 was still waiting: the hide carries it, and nothing shows the bar
    // again after it.
    QTest::newRow("ended with a send waiting") << QStringList{"show 10 100", "show 20 100", "end"}
                                               << QStringList{"shown 0.1", "hidden 0.2"};
    QTest::newRow("ended twice") << QStringList{"show 25 100", "end", "end"}
                                 << QStringList{"shown 0.25", "hidden 0.25"};
    // Another instance's bar on the shared entry must not be wiped by a job that showed nothing.
    QTest::newRow("nothing shown") << QStringList{"show 10 0", "end"} << QStringList{};
    QTest::newRow("next job shows again")
        << QStringList{"show 25 100", "end", "wait 300", "show 5 100"}
        << QStringList{"shown 0.25", "hidden 0.25", "shown 0.05"};
}

void TestTaskbarProgressLinux::endHidesOnlyWhatWasShown()
{
    QFETCH(QStringList, steps);
    TaskbarProgressLinux entry(AppId, *m_sessionBus);
    ProgressPace pace(entry);
    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (words[0] == u"show")
            pace.showProgress(words[1].toLongLong(), words[2].toLongLong());
        else if (words[0] == u"end")
            pace.showJobEnded();
        else
            QTest::qWait(words[1].toInt());
    }

    QTest::qWait(QuietMs);
    QVERIFY(drain());
    QTEST(described(m_listener->updates()), "expected");
    verifyEveryUpdateNamesTheEntry();
}

void TestTaskbarProgressLinux::attentionOnlyForAnUnseenEnding_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("requests");

    QTest::newRow("another window is active") << true << false << 1;
    QTest::newRow("the window is active") << true << true << 0;
    // Closed: the program is on its way out.
    QTest::newRow("the window is not shown") << false << false << 0;
}

void TestTaskbarProgressLinux::attentionOnlyForAnUnseenEnding()
{
    // The window decides whether its job's end was seen, and the desktop asks for the user only
    // then; the window answers the request with the desktop's attention (QApplication::alert).
    QFETCH(bool, shown);
    QFETCH(bool, active);
    // Files of each row's own: an output left by an earlier row would be asked about.
    const QString input =
        path(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".fake"));
    writeFakeScript(input, progressScript(100, {50}) + QStringList{"write-output"});
    WindowFixture w(WindowFixture::Desktop::Platform);
    w.driver.setPaths(input, input + QStringLiteral(".avi"));
    auto *desktop = w.form.findChild<JobOnDesktop *>();
    QVERIFY(desktop);
    QSignalSpy attention(desktop, &JobOnDesktop::attentionWanted);
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.show();
    if (shown)
        QVERIFY(w.show());
    QWidget *activeOne = active ? static_cast<QWidget *>(&w.form) : &other;
    activeOne->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(activeOne));

    QVERIFY(w.driver.startAndWait());

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QTEST(int(attention.count()), "requests");
    // Asking for attention is no signal of its own.
    QVERIFY(drain());
    QCOMPARE(described(m_listener->updates()), (QStringList{"shown 0.5", "hidden 0.5"}));
}

void TestTaskbarProgressLinux::jobEndingsOnTheEntry_data()
{
    QTest::addColumn<JobEnding>("ending");
    QTest::addColumn<QStringList>("script");
    // How many shown updates come at least before the one hide; none means no update at all.
    QTest::addColumn<int>("minimumShown");
    QTest::addColumn<double>("finalProgress");

    QTest::newRow("complete: the progress rises, then is hidden")
        << JobEnding::Complete
        << endingScript(JobEnding::Complete, progressScript(4, {1, 2, 3, 4}), 300) << 2 << 1.0;
    QTest::newRow("Stop: the progress is hidden afterwards")
        << JobEnding::Stopped << endingScript(JobEnding::Stopped, progressScript(100, {8, 9, 10}))
        << 1 << 0.1;
    QTest::newRow("failure: the progress is hidden afterwards")
        << JobEnding::Failed
        << endingScript(JobEnding::Failed, progressScript(100, {18, 19, 20}), 300) << 1 << 0.2;
    QTest::newRow("window closed: the progress is hidden afterwards")
        << JobEnding::Closed << endingScript(JobEnding::Closed, progressScript(100, {28, 29, 30}))
        << 1 << 0.3;
    // The same lines without a duration line.
    QTest::newRow("unknown duration: no progress is shown")
        << JobEnding::Complete
        << endingScript(JobEnding::Complete, progressScript(4, {1, 2, 3, 4}).mid(1)) << 0 << 0.0;
}

void TestTaskbarProgressLinux::jobEndingsOnTheEntry()
{
    QFETCH(JobEnding, ending);
    QFETCH(QStringList, script);
    QFETCH(int, minimumShown);
    QFETCH(double, finalProgress);
    const QString input = path(QStringLiteral("job.fake"));
    writeFakeScript(input, script);
    const QString output = path(QStringLiteral("job.avi"));
    QFile::remove(output);

    if (ending == JobEnding::Closed) {
        // Closing ends the whole program, so the program itself runs, on the same bus.
        DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
        program.process().setProcessEnvironment(programEnvironment(true));
        const qint64 encoder = program.startJob(input, output);
        QVERIFY(encoder > 0);
        // The fake runs at idle priority, which a busy machine may keep waiting.
        QTRY_COMPARE_WITH_TIMEOUT(lastProgress(), finalProgress, 30000);
        QVERIFY(endJob(program, ending, encoder, 10000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        // The program is gone: whatever it sent is on the bus already.
        QTRY_VERIFY(!m_listener->updates().constLast().visible());
    } else {
        WindowFixture w(WindowFixture::Desktop::Platform);
        w.driver.setPaths(input, output);
        w.driver.click("StartButton");
        if (endedFromOutside(ending))
            QTRY_COMPARE_WITH_TIMEOUT(lastProgress(), finalProgress, 30000);
        QVERIFY(endJob(w.driver, ending));
        const char *status = ending == JobEnding::Complete  ? "Converting is complete"
                             : ending == JobEnding::Stopped ? "Converting is stopped by the user"
                                                            : "Error. Converting failed";
        QCOMPARE(w.driver.statusLabel(), QString::fromLatin1(status));
        QTest::qWait(QuietMs); // a trailing send would have come by now
        QVERIFY(drain());
    }

    const QList<LauncherListener::Update> updates = m_listener->updates();
    qInfo() << "updates:" << described(updates);
    verifyEveryUpdateNamesTheEntry();
    if (minimumShown == 0) {
        QVERIFY(updates.isEmpty());
        return;
    }
    QVERIFY(updates.size() >= minimumShown + 1);
    // Shown, rising, and hidden exactly once at the end, with the last position.
    for (qsizetype i = 0; i + 1 < updates.size(); ++i) {
        QVERIFY(updates[i].visible());
        if (i > 0)
            QVERIFY(updates[i].progress() > updates[i - 1].progress());
    }
    QVERIFY(!updates.constLast().visible());
    QCOMPARE(updates.constLast().progress(), finalProgress);
}

QProcessEnvironment TestTaskbarProgressLinux::programEnvironment(bool fakeEncoder) const
{
    QProcessEnvironment environment =
        fakeEncoder ? DrivenProgram::withFolderFirstOnPath(QStringLiteral(VANTREL_FAKE_ENCODER_DIR))
                    : QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_buses.sessionAddress());
    return environment;
}

void TestTaskbarProgressLinux::busIsJoinedOnlyOnceAJobRuns()
{
    const QString input = path(QStringLiteral("lazy.fake"));
    writeFakeScript(input, progressScript(100, {10}) << QStringLiteral("sleep 60000"));
    DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
    program.process().setProcessEnvironment(programEnvironment(true));
    QVERIFY(program.start());
    QVERIFY(program.waitFor(QStringLiteral("painted"), 20000));
    const QString busThread = QStringLiteral("QDBusConnection");
    QTest::qWait(200);
    QVERIFY2(!threadNames(program.pid()).contains(busThread),
             qPrintable(threadNames(program.pid()).join(u", ")));

    // The job connects the program to the bus once its encoder runs.
    program.sendJob(input, path(QStringLiteral("lazy.avi")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_listener->updates().isEmpty(), 30000);
    QVERIFY(threadNames(program.pid()).contains(busThread));
    program.send(QStringLiteral("start"));
    QCOMPARE(program.waitFor(QStringLiteral("ended"), 10000),
             std::optional(QStringLiteral("Converting is stopped by the user")));
}

void TestTaskbarProgressLinux::realConversionAsABusMonitorSeesIt()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("Debian's ffmpeg is not installed");
    const QString clip = path(QStringLiteral("real clip.mkv"));
    QVERIFY(generateClip(clip, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=640x480:rate=25:duration=30"),
                                QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                QStringLiteral("-preset"), QStringLiteral("ultrafast")}));

    // dbus-monitor is what one runs when a dock shows nothing: what it prints is what a dock gets.
    BusMonitor monitor;
    QVERIFY(monitor.start(
        m_buses.sessionAddress(),
        {QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'")}));

    DrivenProgram program(QStringLiteral(VANTREL_DRIVEN_PROGRAM));
    program.process().setProcessEnvironment(programEnvironment(false));
    QVERIFY(program.start());
    QVERIFY(program.waitFor(QStringLiteral("shown"), 20000));
    program.sendJob(clip, path(QStringLiteral("real clip.avi")));
    // The completed job waits behind its message box; its hide comes before that.
    QVERIFY(monitor.waitFor("boolean false", 300000));
    QVERIFY(monitor.stop());
    const QString updates = monitor.messages(QStringLiteral("signal"));
    qInfo().noquote() << "a real conversion on the bus:\n" << updates;
    const auto occurrences = [&updates](const QString &pattern) {
        qsizetype count = 0;
        for (auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption)
                           .globalMatch(updates);
             it.hasNext(); it.next())
            ++count;
        return count;
    };
    const qsizetype sent = occurrences(QStringLiteral("^signal "));
    QVERIFY(sent >= 2);
    QCOMPARE(occurrences(QStringLiteral(
                 "^signal time=\\S+ sender=\\S+ -> destination=\\(null destination\\) "
                 "serial=\\d+ path=/com/vantrel/AviConverter; "
                 "interface=com\\.canonical\\.Unity\\.LauncherEntry; member=Update$")),
             sent);
    QCOMPARE(occurrences(QStringLiteral(
                 "^   string \"application://com\\.vantrel\\.AviConverter\\.desktop\"$")),
             sent);
    QCOMPARE(occurrences(QStringLiteral("string \"progress\"\\s+variant\\s+double [0-9.e-]+$")),
             sent);
    QCOMPARE(occurrences(QStringLiteral("string \"progress-visible\"\\s+variant\\s+boolean true$")),
             sent - 1);
    QCOMPARE(
        occurrences(QStringLiteral("string \"progress-visible\"\\s+variant\\s+boolean false$")), 1);
    QVERIFY(updates.lastIndexOf(QStringLiteral("boolean true")) <
            updates.indexOf(QStringLiteral("boolean false")));
    QTRY_COMPARE(m_listener->updates().size(), sent);
    // FFmpeg's last status line is within a second of the clip's end.
    QVERIFY2(lastProgress() >= 29.0 / 30, qPrintable(QString::number(lastProgress())));
    qInfo("a real conversion of a 30 s clip sent %lld signals", qint64(sent));
}

QTEST_MAIN(TestTaskbarProgressLinux)
#include "test_taskbarprogress_linux.moc"
