// The job on the Windows desktop. Wine's task bar, power manager and notification area carry out
// nothing, so what the program asks of them is recorded through their calls and read here: the
// order, the states, the throttling, the progress set again when the task bar makes the window's
// button anew (the real message, sent to a real window), the machine let sleep at every ending, and
// the balloon only for an unseen complete or failed ending, whose click acts once. The system's
// own calls then run a job each, to show that they neither fail nor hang; what they change, wine
// cannot show.

#include "buildconfig.h"
#include "ui/desktop/windows/desktopwindows.h"
#include "ui/desktop/windows/systemcalls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <windows.h>

#include <shobjidl.h>

#include <memory>

namespace {
using Ending = JobRules::FinalReport::Ending;

// Long enough after the last call that a trailing one, due one gap later, would have come.
constexpr int QuietMs = ProgressPace::MinimumGapMs + 150;
const QString FSI(QChar(0x2068));
const QString PDI(QChar(0x2069));
const QString RLO(QChar(0x202E));

// Every call of the three, in the order made: "taskbar value 25/100", "power set", "tray hide".
struct CallLog {
    QStringList calls;
    // The window each task-bar call named.
    QList<WId> windows;
    // How Windows answers: the calls named here are refused.
    QStringList refused;

    bool take(const QString &call)
    {
        const bool refuse = refused.contains(call.section(u' ', 0, 1));
        calls << (refuse ? call + QStringLiteral(" (refused)") : call);
        return !refuse;
    }
};

class RecordingTaskbar final : public TaskbarCalls
{
public:
    explicit RecordingTaskbar(CallLog &log) : m_log(log) {}
    bool setProgressState(WId window, State state) override
    {
        m_log.windows << window;
        return m_log.take(state == State::Normal ? QStringLiteral("taskbar normal")
                                                 : QStringLiteral("taskbar none"));
    }
    bool setProgressValue(WId window, quint64 completed, quint64 total) override
    {
        m_log.windows << window;
        return m_log.take(QStringLiteral("taskbar value %1/%2").arg(completed).arg(total));
    }

private:
    CallLog &m_log;
};

class RecordingPower final : public PowerCalls
{
public:
    explicit RecordingPower(CallLog &log) : m_log(log) {}
    std::unique_ptr<Request> createRequest(const QString &reason) override
    {
        if (!m_log.take(QStringLiteral("power create ") + reason))
            return {};
        return std::make_unique<RecordingRequest>(m_log);
    }
    bool setThreadExecutionState(bool systemRequired) override
    {
        return m_log.take(systemRequired ? QStringLiteral("power thread required")
                                         : QStringLiteral("power thread normal"));
    }

private:
    class RecordingRequest final : public Request
    {
    public:
        explicit RecordingRequest(CallLog &log) : m_log(log) {}
        ~RecordingRequest() override { m_log.take(QStringLiteral("power close")); }
        bool setSystemRequired() override { return m_log.take(QStringLiteral("power set")); }
        bool clearSystemRequired() override { return m_log.take(QStringLiteral("power clear")); }

    private:
        CallLog &m_log;
    };

    CallLog &m_log;
};

class RecordingTray final : public TrayCalls
{
public:
    explicit RecordingTray(CallLog &log) : m_log(log) {}
    void showIcon() override { m_log.take(QStringLiteral("tray show")); }
    void hideIcon() override { m_log.take(QStringLiteral("tray hide")); }
    void showMessage(const QString &title, const QString &body, Kind kind) override
    {
        m_log.take(QStringLiteral("tray message %1 | %2 | %3")
                       .arg(title, body,
                            kind == Kind::Complete ? QStringLiteral("complete")
                                                   : QStringLiteral("failed")));
    }
    // What Windows reports when the user clicks the balloon or the icon.
    void clickMessage() { emit messageClicked(); }
    void clickIcon() { emit iconClicked(); }

private:
    CallLog &m_log;
};

JobRules::FinalReport report(Ending ending, const QString &label, const QString &reason = {})
{
    JobRules::FinalReport final;
    final.ending = ending;
    final.status = {label, QStringLiteral("Status: ") + label};
    final.reason = reason;
    return final;
}

// The message the task bar sends a window when it makes the window's button.
UINT buttonCreatedMessage()
{
    return ::RegisterWindowMessageW(L"TaskbarButtonCreated");
}
} // namespace

Q_DECLARE_METATYPE(Ending)

class TestDesktopWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void taskbarProgress_data();
    void taskbarProgress();
    void noButtonBeforeTheWindowIsShown();
    void steadyMovementKeepsToFourUpdatesASecond();
    void keptAwakeWhileTheEncoderRuns_data();
    void keptAwakeWhileTheEncoderRuns();
    void everyEndingLetsTheMachineSleep_data();
    void everyEndingLetsTheMachineSleep();
    void unseenEndingsAnnounced_data();
    void unseenEndingsAnnounced();
    void clickActsOnce_data();
    void clickActsOnce();

    void systemCallsRunAJobWhoseEffectsWineCannotShow();
    void systemTrayShowsItsIconOnlyWhenAsked();
    void threadExecutionStateAsWindowsReportsIt();
    void powerRequestAsWindowsTakesIt();
    void applicationUserModelId();

private:
    // A desktop on recording calls for window (m_window unless named), which owns it.
    JobOnDesktop *makeDesktop(QWidget *window = nullptr);
    // The calls made since the last look.
    QStringList newCalls();
    void verifyEveryTaskbarCallNames(WId window) const;

    CallLog m_log;
    qsizetype m_seen = 0;
    // The program's window and another one of it, shown once: wine takes seconds to show one.
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_other;
    RecordingTray *m_tray = nullptr;
};

void TestDesktopWindows::initTestCase()
{
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("the program's window"));
    m_other = std::make_unique<QWidget>();
    m_other->setWindowTitle(QStringLiteral("another window"));
    for (QWidget *window : {m_window.get(), m_other.get()}) {
        window->resize(300, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
}

void TestDesktopWindows::init()
{
    m_log = {};
    m_seen = 0;
}

void TestDesktopWindows::cleanup()
{
    m_tray = nullptr;
    // Each case's desktop goes with it, its watch of the task bar's message too.
    qDeleteAll(m_window->findChildren<JobOnDesktop *>(Qt::FindDirectChildrenOnly));
}

void TestDesktopWindows::cleanupTestCase()
{
    m_window.reset();
    m_other.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

JobOnDesktop *TestDesktopWindows::makeDesktop(QWidget *window)
{
    auto tray = std::make_unique<RecordingTray>(m_log);
    m_tray = tray.get();
    return DesktopWindows::create(window ? window : m_window.get(),
                                  {std::make_unique<RecordingTaskbar>(m_log),
                                   std::make_unique<RecordingPower>(m_log), std::move(tray)});
}

QStringList TestDesktopWindows::newCalls()
{
    const QStringList calls = m_log.calls.mid(m_seen);
    m_seen = m_log.calls.size();
    return calls;
}

void TestDesktopWindows::verifyEveryTaskbarCallNames(WId window) const
{
    for (const WId named : m_log.windows)
        QCOMPARE(named, window);
}

void TestDesktopWindows::taskbarProgress_data()
{
    // Steps: "show POSITION DURATION", "end", "wait MS", "created" (the task bar's message sent
    // to the window), "created posted" (posted instead), "created elsewhere" (sent to another
    // window of ours), "refuse CALL" and "accept" (how the task bar answers from then on).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("first position: normal, then the value")
        << QStringList{"show 25 100"} << QStringList{"taskbar normal", "taskbar value 25/100"};
    QTest::newRow("the end takes the progress away")
        << QStringList{"show 25 100", "end"}
        << QStringList{"taskbar normal", "taskbar value 25/100", "taskbar none"};
    // The encoder's clock may run past the duration it announced.
    QTest::newRow("past the duration")
        << QStringList{"show 130 120"} << QStringList{"taskbar normal", "taskbar value 120/120"};
    QTest::newRow("unknown duration: nothing, not even at the end")
        << QStringList{"show 10 0", "end"} << QStringList{};
    QTest::newRow("quick moves: one at once, then the latest")
        << QStringList{"show 10 100", "show 20 100", "show 30 100", "show 40 100", "wait 400"}
        << QStringList{"taskbar normal", "taskbar value 10/100", "taskbar value 40/100"};
    QTest::newRow("a bar that stays put is not set again")
        << QStringList{"show 40 100", "wait 400", "show 40 100", "wait 400"}
        << QStringList{"taskbar normal", "taskbar value 40/100"};
    QTest::newRow("ended with a value waiting: it never comes")
        << QStringList{"show 10 100", "show 20 100", "end", "wait 400"}
        << QStringList{"taskbar normal", "taskbar value 10/100", "taskbar none"};
    QTest::newRow("ended twice") << QStringList{"show 25 100", "end", "end"}
                                 << QStringList{"taskbar normal", "taskbar value 25/100",
                                                "taskbar none"};
    QTest::newRow("the next job sets the state again")
        << QStringList{"show 25 100", "end", "wait 300", "show 5 100"}
        << QStringList{"taskbar normal", "taskbar value 25/100", "taskbar none", "taskbar normal",
                       "taskbar value 5/100"};
    QTest::newRow("button made anew: the progress is set again")
        << QStringList{"show 25 100", "created"}
        << QStringList{"taskbar normal", "taskbar value 25/100", "taskbar normal",
                       "taskbar value 25/100"};
    // Qt's event loop announces a posted message besides the window procedure.
    QTest::newRow("button made anew, the message posted: set again once")
        << QStringList{"show 25 100", "created posted"}
        << QStringList{"taskbar normal", "taskbar value 25/100", "taskbar normal",
                       "taskbar value 25/100"};
    QTest::newRow("button made anew with a value waiting: the latest at once, nothing later")
        << QStringList{"show 10 100", "show 20 100", "created", "wait 400"}
        << QStringList{"taskbar normal", "taskbar value 10/100", "taskbar normal",
                       "taskbar value 20/100"};
    QTest::newRow("button made before any progress")
        << QStringList{"created", "show 25 100"}
        << QStringList{"taskbar normal", "taskbar value 25/100"};
    QTest::newRow("button made anew after the end")
        << QStringList{"show 25 100", "end", "created"}
        << QStringList{"taskbar normal", "taskbar value 25/100", "taskbar none"};
    QTest::newRow("another window's button")
        << QStringList{"show 25 100", "created elsewhere"}
        << QStringList{"taskbar normal", "taskbar value 25/100"};
    QTest::newRow("a refused state is asked again at the next position")
        << QStringList{"refuse taskbar normal", "show 25 100", "accept", "wait 300",
                       "show 30 100",           "end"}
        << QStringList{"taskbar normal (refused)", "taskbar normal", "taskbar value 30/100",
                       "taskbar none"};
    QTest::newRow("a refused value is asked again, the state not")
        << QStringList{"refuse taskbar value", "show 25 100", "accept", "wait 300", "show 30 100"}
        << QStringList{"taskbar normal", "taskbar value 25/100 (refused)", "taskbar value 30/100"};
}

void TestDesktopWindows::taskbarProgress()
{
    QFETCH(QStringList, steps);
    JobOnDesktop *desktop = makeDesktop();
    const auto window = HWND(m_window->winId());

    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (words[0] == u"show") {
            desktop->showProgress(words[1].toLongLong(), words[2].toLongLong());
        } else if (words[0] == u"end") {
            desktop->jobEnded({report(Ending::Complete, QStringLiteral("Converting is complete")),
                               QStringLiteral("C:\\out.avi"), false});
        } else if (words[0] == u"wait") {
            QTest::qWait(words[1].toInt());
        } else if (step == u"created") {
            ::SendMessageW(window, buttonCreatedMessage(), 0, 0);
            // What was heard is passed on from the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        } else if (step == u"created posted") {
            QVERIFY(::PostMessageW(window, buttonCreatedMessage(), 0, 0));
            // Delivered through the event loop, and each announcement of it heard.
            QTest::qWait(100);
        } else if (step == u"created elsewhere") {
            ::SendMessageW(HWND(m_other->winId()), buttonCreatedMessage(), 0, 0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        } else if (words[0] == u"refuse") {
            m_log.refused = {words.mid(1).join(u' ')};
        } else {
            m_log.refused.clear();
        }
    }

    QTEST(m_log.calls, "expected");
    verifyEveryTaskbarCallNames(m_window->winId());
}

void TestDesktopWindows::noButtonBeforeTheWindowIsShown()
{
    // A window that was never shown has no native window, and so no button; asking for its handle
    // would make one.
    QWidget hidden;
    CallLog log;
    const std::unique_ptr<JobOnDesktop> desktop(DesktopWindows::create(
        &hidden, {std::make_unique<RecordingTaskbar>(log), std::make_unique<RecordingPower>(log),
                  std::make_unique<RecordingTray>(log)}));
    desktop->showProgress(10, 100);
    QCOMPARE(log.calls, QStringList{});
    QVERIFY(!hidden.internalWinId());

    hidden.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hidden));
    desktop->showProgress(20, 100);
    QCOMPARE(log.calls, (QStringList{"taskbar normal", "taskbar value 20/100"}));
    QCOMPARE(log.windows.constFirst(), hidden.winId());
    // The desktop goes with its stack frame, before the window it names.
}

void TestDesktopWindows::steadyMovementKeepsToFourUpdatesASecond()
{
    JobOnDesktop *desktop = makeDesktop();
    QElapsedTimer moving;
    moving.start();
    constexpr int Positions = 75;
    for (int position = 1; position <= Positions; ++position) {
        desktop->showProgress(position, Positions);
        QTest::qWait(20);
    }
    const qint64 movingMs = moving.elapsed();
    const QString last = QStringLiteral("taskbar value %1/%1").arg(Positions);
    QTRY_COMPARE(m_log.calls.constLast(), last);
    QTest::qWait(QuietMs);

    const QStringList values = m_log.calls.filter(QStringLiteral("taskbar value"));
    qInfo("%d positions over %lld ms gave %lld values", Positions, movingMs, qint64(values.size()));
    // One at once, then at most one in every 250 ms the bar moved, then the trailing last one.
    QVERIFY2(values.size() <= movingMs / ProgressPace::MinimumGapMs + 2,
             qPrintable(values.join(u", ")));
    // A bar that keeps moving keeps being set.
    QVERIFY2(values.size() >= 4, qPrintable(values.join(u", ")));
    QCOMPARE(m_log.calls.count(QStringLiteral("taskbar normal")), 1);
    QCOMPARE(values.constLast(), last);
}

void TestDesktopWindows::keptAwakeWhileTheEncoderRuns_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("whileRunning");
    QTest::addColumn<QStringList>("atTheEnd");

    const QString reason =
        QStringLiteral("Converting ") + FSI + QStringLiteral("clip one.mp4") + PDI;
    QTest::newRow("a power request") << QStringLiteral("C:\\videos\\clip one.mp4") << QStringList{}
                                     << QStringList{"power create " + reason, "power set"}
                                     << QStringList{"power clear", "power close"};
    QTest::newRow("no power request: the thread's execution state")
        << QStringLiteral("C:\\videos\\clip one.mp4") << QStringList{"power create"}
        << QStringList{"power create " + reason + " (refused)", "power thread required"}
        << QStringList{"power thread normal"};
    QTest::newRow("a request that is not set is closed: the thread's execution state")
        << QStringLiteral("C:\\videos\\clip one.mp4") << QStringList{"power set"}
        << QStringList{"power create " + reason, "power set (refused)", "power close",
                       "power thread required"}
        << QStringList{"power thread normal"};
    QTest::newRow("nothing keeps it awake: nothing to clear")
        << QStringLiteral("C:\\videos\\clip one.mp4") << QStringList{"power create", "power thread"}
        << QStringList{"power create " + reason + " (refused)", "power thread required (refused)"}
        << QStringList{};
    // The reason is shown to whoever asks why the machine stays awake (powercfg /requests).
    QTest::newRow("a name that turns the text around stays within its isolate")
        << QStringLiteral("C:\\videos\\evil") + RLO + QStringLiteral("4pm.exe") << QStringList{}
        << QStringList{"power create Converting " + FSI + "evil" + RLO + "4pm.exe" + PDI,
                       "power set"}
        << QStringList{"power clear", "power close"};
}

void TestDesktopWindows::keptAwakeWhileTheEncoderRuns()
{
    QFETCH(QString, input);
    QFETCH(QStringList, refused);
    JobOnDesktop *desktop = makeDesktop();
    m_log.refused = refused;

    desktop->encoderStarted(input);
    QTEST(newCalls(), "whileRunning");
    desktop->showProgress(30, 100);
    QCOMPARE(newCalls(), (QStringList{"taskbar normal", "taskbar value 30/100"}));
    desktop->jobEnded({report(Ending::Complete, QStringLiteral("Converting is complete")),
                       QStringLiteral("C:\\videos\\clip one.avi"), false});
    QTEST(newCalls().filter(QStringLiteral("power")), "atTheEnd");
}

void TestDesktopWindows::everyEndingLetsTheMachineSleep_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("unseen");
    // The window closed in the middle of the job: the desktop goes with it.
    QTest::addColumn<bool>("windowCloses");

    QTest::newRow("complete") << Ending::Complete << false << false;
    QTest::newRow("complete, unseen") << Ending::Complete << true << false;
    QTest::newRow("failed") << Ending::Failed << false << false;
    QTest::newRow("failed, unseen") << Ending::Failed << true << false;
    QTest::newRow("stopped") << Ending::Stopped << false << false;
    QTest::newRow("stopped, unseen") << Ending::Stopped << true << false;
    QTest::newRow("the window closed") << Ending::Stopped << false << true;
}

void TestDesktopWindows::everyEndingLetsTheMachineSleep()
{
    QFETCH(Ending, ending);
    QFETCH(bool, unseen);
    QFETCH(bool, windowCloses);
    std::unique_ptr<QWidget> closing;
    if (windowCloses) {
        closing = std::make_unique<QWidget>();
        closing->show();
        QVERIFY(QTest::qWaitForWindowExposed(closing.get()));
    }
    QPointer<JobOnDesktop> desktop = makeDesktop(closing.get());
    desktop->encoderStarted(QStringLiteral("C:\\videos\\clip.mp4"));
    desktop->showProgress(30, 100);
    QCOMPARE(newCalls().size(), 4);

    if (windowCloses) {
        closing.reset();
        QVERIFY(!desktop);
        // The window's button went with the window.
        QCOMPARE(newCalls(), (QStringList{"power clear", "power close"}));
        return;
    }
    desktop->jobEnded({report(ending, QStringLiteral("the job's status")),
                       QStringLiteral("C:\\videos\\clip.avi"), unseen});
    // Sleep first, then the bar, then whatever the user is told.
    QCOMPARE(newCalls().mid(0, 3), (QStringList{"power clear", "power close", "taskbar none"}));
    // Nothing is left to clear when the desktop goes.
    delete desktop;
    QCOMPARE(newCalls().filter(QStringLiteral("power")), QStringList{});
}

void TestDesktopWindows::unseenEndingsAnnounced_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("reason");
    // Whether the job's encoder ran, on C:\in\clip.mp4.
    QTest::addColumn<bool>("encoderRan");
    QTest::addColumn<bool>("unseen");
    QTest::addColumn<QStringList>("tray");
    QTest::addColumn<int>("attention");

    const QString complete = QStringLiteral("Converting is complete");
    const QString failed = QStringLiteral("Converting failed");
    const QString reason = QStringLiteral("C:\\in\\clip.mp4: Invalid data found when processing "
                                          "input\nConversion failed!");
    QTest::newRow("complete, unseen: the output's name")
        << Ending::Complete << complete << QString() << true << true
        << QStringList{"tray show",
                       "tray message " + complete + " | " + FSI + "clip.avi" + PDI + " | complete"}
        << 1;
    QTest::newRow("complete, seen: nothing")
        << Ending::Complete << complete << QString() << true << false << QStringList{} << 0;
    QTest::newRow("failed, unseen: the reason's first line, names apart")
        << Ending::Failed << failed << reason << true << true
        << QStringList{"tray show", "tray message " + failed + " | " + FSI + "C:\\in\\clip.mp4" +
                                        PDI + ": Invalid data found when processing input" +
                                        " | failed"}
        << 1;
    QTest::newRow("failed before the encoder ran: the output's name apart")
        << Ending::Failed << failed
        << QStringLiteral("Cannot replace C:\\out\\clip.avi: Access is denied.") << false << true
        << QStringList{"tray show", "tray message " + failed + " | Cannot replace " + FSI +
                                        "C:\\out\\clip.avi" + PDI + ": Access is denied. | failed"}
        << 1;
    QTest::newRow("failed, seen: nothing")
        << Ending::Failed << failed << reason << true << false << QStringList{} << 0;
    // The user stopped it: the user was there, but the window may be asked for all the same.
    QTest::newRow("stopped, unseen: attention only")
        << Ending::Stopped << QStringLiteral("Converting is stopped by the user") << QString()
        << true << true << QStringList{} << 1;
    QTest::newRow("no encoder, unseen: attention only")
        << Ending::NoEncoder << QStringLiteral("Error") << QString() << false << true
        << QStringList{} << 1;
}

void TestDesktopWindows::unseenEndingsAnnounced()
{
    QFETCH(Ending, ending);
    QFETCH(QString, label);
    QFETCH(QString, reason);
    QFETCH(bool, encoderRan);
    QFETCH(bool, unseen);
    JobOnDesktop *desktop = makeDesktop();
    QSignalSpy attention(desktop, &JobOnDesktop::attentionWanted);
    QSignalSpy wanted(desktop, &JobOnDesktop::windowWanted);
    if (encoderRan)
        desktop->encoderStarted(QStringLiteral("C:\\in\\clip.mp4"));
    newCalls();

    desktop->jobEnded({report(ending, label, reason), QStringLiteral("C:\\out\\clip.avi"), unseen});

    QTEST(newCalls().filter(QStringLiteral("tray")), "tray");
    QTEST(int(attention.count()), "attention");
    QCOMPARE(wanted.count(), 0);
}

void TestDesktopWindows::clickActsOnce_data()
{
    // Steps: "announce" (an unseen complete job), "balloon" and "icon" (the user clicks one),
    // "start" (the next job's encoder starts).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QStringList>("tray");

    const QString message = QStringLiteral("tray message Converting is complete | ") + FSI +
                            QStringLiteral("clip.avi") + PDI + QStringLiteral(" | complete");
    QTest::newRow("the balloon clicked: the window, and the icon goes")
        << QStringList{"announce", "balloon"} << 1
        << QStringList{"tray show", message, "tray hide"};
    QTest::newRow("the balloon clicked twice") << QStringList{"announce", "balloon", "balloon"} << 1
                                               << QStringList{"tray show", message, "tray hide"};
    QTest::newRow("the icon, then the balloon") << QStringList{"announce", "icon", "balloon"} << 1
                                                << QStringList{"tray show", message, "tray hide"};
    QTest::newRow("a click before any announcement")
        << QStringList{"balloon", "icon"} << 0 << QStringList{};
    QTest::newRow("a click once the next job runs")
        << QStringList{"announce", "start", "balloon"} << 0
        << QStringList{"tray show", message, "tray hide"};
    // The icon stays for the second, which replaces the first; one click is one window.
    QTest::newRow("two announcements, one icon, one click")
        << QStringList{"announce", "announce", "balloon", "balloon"} << 1
        << QStringList{"tray show", message, message, "tray hide"};
    QTest::newRow("a new announcement after a click acts again")
        << QStringList{"announce", "balloon", "announce", "icon"} << 2
        << QStringList{"tray show", message, "tray hide", "tray show", message, "tray hide"};
}

void TestDesktopWindows::clickActsOnce()
{
    QFETCH(QStringList, steps);
    JobOnDesktop *desktop = makeDesktop();
    QSignalSpy wanted(desktop, &JobOnDesktop::windowWanted);
    for (const QString &step : steps) {
        if (step == u"announce")
            desktop->jobEnded({report(Ending::Complete, QStringLiteral("Converting is complete")),
                               QStringLiteral("C:\\out\\clip.avi"), true});
        else if (step == u"balloon")
            m_tray->clickMessage();
        else if (step == u"icon")
            m_tray->clickIcon();
        else
            desktop->encoderStarted(QStringLiteral("C:\\in\\clip.mp4"));
    }
    QTEST(int(wanted.count()), "wanted");
    QTEST(m_log.calls.filter(QStringLiteral("tray")), "tray");
}

void TestDesktopWindows::systemCallsRunAJobWhoseEffectsWineCannotShow()
{
    // Wine's task bar takes every call and shows nothing, refuses power requests (the thread's
    // execution state stands in), and shows no balloon: what is checked here is that each call
    // returns.
    JobOnDesktop *desktop = JobOnDesktop::create(QStringLiteral(VANTREL_APP_ID), m_window.get());
    QSignalSpy attention(desktop, &JobOnDesktop::attentionWanted);

    for (const bool unseen : {true, false}) {
        desktop->encoderStarted(QStringLiteral("C:\\videos\\clip.mp4"));
        for (int position = 0; position <= 10; ++position) {
            desktop->showProgress(position, 10);
            QTest::qWait(50);
        }
        ::SendMessageW(HWND(m_window->winId()), buttonCreatedMessage(), 0, 0);
        desktop->jobEnded({report(Ending::Complete, QStringLiteral("Converting is complete")),
                           QStringLiteral("C:\\videos\\clip.avi"), unseen});
    }
    QCOMPARE(attention.count(), 1);
}

void TestDesktopWindows::systemTrayShowsItsIconOnlyWhenAsked()
{
    SystemTray tray;
    QCOMPARE(tray.findChild<QSystemTrayIcon *>(), nullptr);

    QApplication::setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    tray.showIcon();
    auto *icon = tray.findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QApplication::applicationDisplayName());
    QVERIFY(!icon->icon().isNull());
    tray.showMessage(QStringLiteral("Converting is complete"),
                     FSI + QStringLiteral("clip.avi") + PDI, TrayCalls::Kind::Complete);
    tray.hideIcon();
    QVERIFY(!icon->isVisible());
    QApplication::setWindowIcon(QIcon());
}

void TestDesktopWindows::threadExecutionStateAsWindowsReportsIt()
{
    // SetThreadExecutionState answers with the state it replaces: the thread's state as the
    // program left it. The display is left to its own rules.
    constexpr EXECUTION_STATE Watched = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
    SystemPower power;
    QVERIFY(power.setThreadExecutionState(true));
    QCOMPARE(::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) & Watched,
             EXECUTION_STATE(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    QVERIFY(power.setThreadExecutionState(false));
    QCOMPARE(::SetThreadExecutionState(ES_CONTINUOUS) & Watched, EXECUTION_STATE(ES_CONTINUOUS));
}

void TestDesktopWindows::powerRequestAsWindowsTakesIt()
{
    SystemPower power;
    std::unique_ptr<PowerCalls::Request> request =
        power.createRequest(QStringLiteral("Converting ") + FSI + QStringLiteral("clip.mp4") + PDI);
    if (!request)
        QSKIP("PowerCreateRequest fails under wine: the program keeps the machine awake through "
              "the thread's execution state there");
    QVERIFY(request->setSystemRequired());
    QVERIFY(request->clearSystemRequired());
}

void TestDesktopWindows::applicationUserModelId()
{
    JobOnDesktop::prepareProcess();
    PWSTR id = nullptr;
    const HRESULT result = ::GetCurrentProcessExplicitAppUserModelID(&id);
    if (result == E_NOTIMPL)
        QSKIP("wine takes the AppUserModelID (SetCurrentProcessExplicitAppUserModelID succeeds) "
              "but cannot give it back, and has no task bar that groups by it");
    QVERIFY2(SUCCEEDED(result), qPrintable(QString::number(ulong(result), 16)));
    const QString taken = QString::fromWCharArray(id);
    ::CoTaskMemFree(id);
    // The installer's Start-menu shortcut carries the same id (packaging/windows/appid.nsh.in).
    QCOMPARE(taken, QStringLiteral(VANTREL_APP_ID));
}

QTEST_MAIN(TestDesktopWindows)
#include "test_desktop_windows.moc"
