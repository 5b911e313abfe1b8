// The end of a job announced where the user is: the window's jobs with our fake encoder, a fake
// notification server and a fake file manager on a session bus of the test's own, and another
// program there that forges the server's signals.

#include "support/fakedesktop.h"
#include "support/fakeencoder.h"
#include "support/files.h"
#include "support/jobendings.h"
#include "support/privatebus.h"
#include "support/scripteddialogs.h"
#include "support/testbuses.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/desktop/linux/desktopbus.h"
#include "ui/desktop/linux/endingnoticelinux.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <utility>

using namespace TestSupport;

namespace {
// What becomes of a complete job's file after the job, before "Show in folder" is clicked.
enum class Later { Kept, FileGone, FolderGone };

const QString FSI(QChar(0x2068));
const QString PDI(QChar(0x2069));
const QString RLO(QChar(0x202E));

// Stands in for the desktop's way of opening a folder (QDesktopServices).
class OpenedUrls final : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void open(const QUrl &url) { urls << url; }
    QList<QUrl> urls;
};

// Counts the notification server's signals this process receives, from whichever sender: once all
// have come, the window's share of them is waiting in the event queue at the latest.
class SignalCount final : public QObject
{
    Q_OBJECT

public:
    explicit SignalCount(QDBusConnection bus) : m_bus(std::move(bus))
    {
        for (const QString &member : Members)
            m_bus.connect(QString(), Path, Interface, member, this, SLOT(take()));
    }
    ~SignalCount() override
    {
        for (const QString &member : Members)
            m_bus.disconnect(QString(), Path, Interface, member, this, SLOT(take()));
    }
    int count = 0;

private slots:
    void take() { ++count; }

private:
    inline static const QString Path = QStringLiteral("/org/freedesktop/Notifications");
    inline static const QString Interface = QStringLiteral("org.freedesktop.Notifications");
    inline static const QStringList Members{QStringLiteral("ActionInvoked"),
                                            QStringLiteral("ActivationToken"),
                                            QStringLiteral("NotificationClosed")};
    QDBusConnection m_bus;
};

// A complete job shows some progress and finishes a moment later; the others show their first
// second, then end as the row says.
QStringList script(JobEnding ending)
{
    return ending == JobEnding::Complete ? endingScript(ending, progressScript(4, {1, 2}, 100), 150)
                                         : endingScript(ending, progressScript(100, {1}, 100));
}
} // namespace

Q_DECLARE_METATYPE(Later)

class TestEndingNoticeLinux : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void announcedOnlyWhenUnseen_data();
    void announcedOnlyWhenUnseen();
    void bodyKeepsMarkupCharacters_data();
    void bodyKeepsMarkupCharacters();
    void nextJobReplacesTheNotification();
    void clickBringsTheWindowToTheFront();
    void showInFolder_data();
    void showInFolder();
    void signalsActOnlyFromTheServerAndOnce_data();
    void signalsActOnlyFromTheServerAndOnce();
    void namesStandApart_data();
    void namesStandApart();
    void failureToSetTheOldFileAsideStandsApart();

private:
    // Runs a job to its end in the window, the window active or another one.
    void runJob(WindowFixture &w, JobEnding ending, bool active);
    // The notification server has taken everything the window sent.
    bool drain() { return m_notifications->drain(QDBusConnection::sessionBus()); }
    uint notifiedId() const { return m_notifications->notifications().constLast().id; }

    TestBuses m_buses;
    QTemporaryDir m_dir;
    std::unique_ptr<FakeNotifications> m_notifications;
    std::unique_ptr<QWidget> m_elsewhere;
    QString m_output;
};

void TestEndingNoticeLinux::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The machine's own system bus stays out of the test.
    QVERIFY2(m_buses.start(TestBuses::System::None), "the private session bus did not start");
    // A name a URI must escape: a blank, '#' and a letter beyond ASCII.
    m_output = m_dir.filePath(QStringLiteral("clip #1 \u00fc.avi"));
}

void TestEndingNoticeLinux::init()
{
    m_notifications = std::make_unique<FakeNotifications>(m_buses.sessionAddress());
    QVERIFY(m_notifications->isPublished());
    m_elsewhere = std::make_unique<QWidget>();
    m_elsewhere->setWindowTitle(QStringLiteral("another program"));
    // Another program's window: closing it must not end this one.
    m_elsewhere->setAttribute(Qt::WA_QuitOnClose, false);
}

void TestEndingNoticeLinux::cleanup()
{
    m_elsewhere.reset();
    m_notifications.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestEndingNoticeLinux::runJob(WindowFixture &w, JobEnding ending, bool active)
{
    const QString input = m_dir.filePath(QStringLiteral("job.fake"));
    writeFakeScript(input, script(ending));
    QFile::remove(m_output);
    w.driver.setPaths(input, m_output);
    QVERIFY(w.show());
    m_elsewhere->show();
    QWidget *activeOne = active ? static_cast<QWidget *>(&w.form) : m_elsewhere.get();
    activeOne->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(activeOne));

    w.driver.click("StartButton");
    if (endedFromOutside(ending))
        QTRY_VERIFY_WITH_TIMEOUT(w.driver.progressBar()->position() >= 1, 30000);
    QVERIFY(endJob(w.driver, ending));
}

void TestEndingNoticeLinux::announcedOnlyWhenUnseen_data()
{
    QTest::addColumn<JobEnding>("ending");
    QTest::addColumn<bool>("active");
    // The notification expected, none when empty: summary, body, category, then its actions.
    QTest::addColumn<QStringList>("expected");

    const QStringList complete{"Converting is complete",
                               FSI + "clip #1 \u00fc.avi" + PDI,
                               "transfer.complete",
                               "default",
                               "Show",
                               "show-in-folder",
                               "Show in folder"};
    const QStringList failed{"Error. Converting failed",
                             "x.avi: Invalid data found when processing input", "transfer.error",
                             "default", "Show"};
    // What a failed job leaves is not the file the user asked for: nothing is offered to show.
    const QStringList failedWithFile{"Error. Converting failed",
                                     "Error while filtering: Cannot allocate memory",
                                     "transfer.error", "default", "Show"};
    QTest::newRow("complete, user elsewhere") << JobEnding::Complete << false << complete;
    QTest::newRow("complete, user there") << JobEnding::Complete << true << QStringList{};
    QTest::newRow("failed, user elsewhere") << JobEnding::Failed << false << failed;
    QTest::newRow("failed, user there") << JobEnding::Failed << true << QStringList{};
    QTest::newRow("failed leaving a file, user elsewhere")
        << JobEnding::FailedWithFile << false << failedWithFile;
    // Only the user stops a job: the user was there.
    QTest::newRow("stopped, user elsewhere") << JobEnding::Stopped << false << QStringList{};
    QTest::newRow("stopped, user there") << JobEnding::Stopped << true << QStringList{};
    QTest::newRow("closed, user elsewhere") << JobEnding::Closed << false << QStringList{};
    QTest::newRow("closed, user there") << JobEnding::Closed << true << QStringList{};
}

void TestEndingNoticeLinux::announcedOnlyWhenUnseen()
{
    QFETCH(JobEnding, ending);
    QFETCH(bool, active);
    QFETCH(QStringList, expected);
    WindowFixture w(WindowFixture::Desktop::Platform);
    runJob(w, ending, active);
    if (QTest::currentTestFailed())
        return;
    const auto &sent = m_notifications->notifications();
    if (expected.isEmpty()) {
        QVERIFY(drain());
        // Not even the server's capabilities were asked for, so no notification is on its way.
        QCOMPARE(m_notifications->capabilityQuestions(), 0);
        QVERIFY(sent.isEmpty());
        return;
    }
    QTRY_COMPARE(sent.size(), qsizetype(1));
    QVERIFY(drain());
    QCOMPARE(sent.size(), qsizetype(1));
    const FakeNotifications::Notification &shown = sent.constFirst();
    QCOMPARE(shown.appName, QStringLiteral("Vantrel AVI Converter"));
    QCOMPARE(shown.appIcon, QStringLiteral("com.vantrel.AviConverter"));
    QCOMPARE(shown.replacesId, 0u);
    QCOMPARE(shown.expireTimeout, -1);
    QCOMPARE(shown.summary, expected[0]);
    QCOMPARE(shown.body, expected[1]);
    QCOMPARE(shown.hints, (QVariantMap{{QStringLiteral("desktop-entry"),
                                        QStringLiteral("com.vantrel.AviConverter")},
                                       {QStringLiteral("category"), expected[2]}}));
    QCOMPARE(shown.actions, expected.mid(3));
}

void TestEndingNoticeLinux::bodyKeepsMarkupCharacters_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    QTest::newRow("a server that reads markup in the body")
        << QStringList{QStringLiteral("actions"), QStringLiteral("body"),
                       QStringLiteral("body-markup")}
        << FSI + QStringLiteral("Tom &amp; Jerry &lt;1&gt;.avi") + PDI;
    QTest::newRow("a server that shows the body as it is")
        << QStringList{QStringLiteral("actions"), QStringLiteral("body")}
        << FSI + QStringLiteral("Tom & Jerry <1>.avi") + PDI;
}

void TestEndingNoticeLinux::bodyKeepsMarkupCharacters()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    m_notifications->setCapabilities(capabilities);
    const QString usualOutput =
        std::exchange(m_output, m_dir.filePath(QStringLiteral("Tom & Jerry <1>.avi")));
    const auto restore = qScopeGuard([&] { m_output = usualOutput; });
    WindowFixture w(WindowFixture::Desktop::Platform);
    runJob(w, JobEnding::Complete, false);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(1));
    // The user reads the file's name as it is, whichever way the server reads the body.
    QCOMPARE(m_notifications->notifications().constFirst().body, body);
}

void TestEndingNoticeLinux::nextJobReplacesTheNotification()
{
    WindowFixture w(WindowFixture::Desktop::Platform);
    runJob(w, JobEnding::Complete, false);
    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(1));
    runJob(w, JobEnding::Failed, false);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(2));

    const auto &sent = m_notifications->notifications();
    QCOMPARE(sent[1].replacesId, sent[0].id);
    QCOMPARE(sent[1].summary, QStringLiteral("Error. Converting failed"));
}

void TestEndingNoticeLinux::clickBringsTheWindowToTheFront()
{
    FakeFileManager fileManager(m_buses.sessionAddress());
    QVERIFY(fileManager.isPublished());
    WindowFixture w(WindowFixture::Desktop::Platform);
    runJob(w, JobEnding::Complete, false);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(1));
    QVERIFY(!w.form.isActiveWindow());

    // Another program's notification with the same actions is none of ours.
    m_notifications->invoke(notifiedId() + 1, QStringLiteral("show-in-folder"), QString());
    m_notifications->invoke(notifiedId(), QStringLiteral("default"), QStringLiteral("token-1"));
    QTRY_VERIFY(w.form.isActiveWindow());
    QVERIFY(fileManager.drain(QDBusConnection::sessionBus()));
    QVERIFY(fileManager.shown().isEmpty());
}

void TestEndingNoticeLinux::showInFolder_data()
{
    QTest::addColumn<bool>("fileManager");
    QTest::addColumn<Later>("later");
    // The file manager's method and what it is asked to show, or "open" and the folder opened;
    // none when nothing is shown.
    QTest::addColumn<QStringList>("expected");

    const QString file = QStringLiteral("@FOLDER@/clip%20%231%20%C3%BC.avi");
    QTest::newRow("the file manager shows the file")
        << true << Later::Kept << QStringList{"ShowItems", file};
    QTest::newRow("the file gone since: the file manager shows its folder")
        << true << Later::FileGone << QStringList{"ShowFolders", "@FOLDER@"};
    QTest::newRow("the folder gone too: nothing to show")
        << true << Later::FolderGone << QStringList{};
    QTest::newRow("without a file manager, the folder opens")
        << false << Later::Kept << QStringList{"open", "@FOLDER@"};
}

void TestEndingNoticeLinux::showInFolder()
{
    QFETCH(bool, fileManager);
    QFETCH(Later, later);
    QFETCH(QStringList, expected);
    std::unique_ptr<FakeFileManager> manager;
    if (fileManager) {
        manager = std::make_unique<FakeFileManager>(m_buses.sessionAddress());
        QVERIFY(manager->isPublished());
    }
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    const auto unset =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    // A folder of the row's own, which it may remove.
    const QString folder = m_dir.filePath(QStringLiteral("show"));
    QVERIFY(QDir().mkpath(folder));
    const QString usualOutput =
        std::exchange(m_output, folder + QStringLiteral("/") + QFileInfo(m_output).fileName());
    const auto restore = qScopeGuard([&] {
        m_output = usualOutput;
        QDir(folder).removeRecursively();
    });
    WindowFixture w(WindowFixture::Desktop::Platform);
    runJob(w, JobEnding::Complete, false);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(1));
    if (later == Later::FileGone)
        QVERIFY(QFile::remove(m_output));
    if (later == Later::FolderGone)
        QVERIFY(QDir(folder).removeRecursively());

    m_notifications->invoke(notifiedId(), QStringLiteral("show-in-folder"),
                            QStringLiteral("token-7"));

    const QString folderUri = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    expected.replaceInStrings(QStringLiteral("@FOLDER@"), folderUri);
    const auto shown = [&] {
        QStringList seen;
        if (manager)
            for (const FakeFileManager::Shown &call : manager->shown())
                seen << call.method << call.uris;
        for (const QUrl &url : std::as_const(opened.urls))
            seen << QStringLiteral("open") << url.toString(QUrl::FullyEncoded);
        return seen;
    };
    QTRY_COMPARE(shown(), expected);
    if (manager) {
        QVERIFY(manager->drain(QDBusConnection::sessionBus()));
        QCOMPARE(shown(), expected);
        // The desktop's token goes on, so that the file manager's window may come to the front.
        if (!expected.isEmpty())
            QCOMPARE(manager->shown().constFirst().startupId, QStringLiteral("token-7"));
    }
}

void TestEndingNoticeLinux::signalsActOnlyFromTheServerAndOnce_data()
{
    // Each step: who sends ("server", "forger": another program's connection that owns no name,
    // "replaced": the server leaves the bus and another program takes its name), the signal, its
    // text, and optionally "xN" for N copies. Ids are always the notification's own.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("fileManager");
    // What the window did: "ShowItems TOKEN" for each call to the file manager, "open" for each
    // folder opened without one, "front" when the window came to the front.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a thousand forged clicks")
        << QStringList{"forger ActivationToken forged", "forger ActionInvoked show-in-folder x1000",
                       "forger ActionInvoked default"}
        << true << QStringList{};
    QTest::newRow("a forged token before the server's click")
        << QStringList{"server ActivationToken token-1", "forger ActivationToken forged",
                       "server ActionInvoked show-in-folder"}
        << true << QStringList{"ShowItems token-1"};
    QTest::newRow("the server's click, a thousand times")
        << QStringList{"server ActivationToken token-1",
                       "server ActionInvoked show-in-folder x1000"}
        << true << QStringList{"ShowItems token-1"};
    QTest::newRow("the server's click, a thousand times, without a file manager")
        << QStringList{"server ActionInvoked show-in-folder x1000"} << false << QStringList{"open"};
    QTest::newRow("a click after another")
        << QStringList{"server ActionInvoked default", "server ActionInvoked show-in-folder"}
        << true << QStringList{"front"};
    QTest::newRow("a click after the notification was closed")
        << QStringList{"server NotificationClosed", "server ActivationToken token-1",
                       "server ActionInvoked show-in-folder", "server ActionInvoked default"}
        << true << QStringList{};
    QTest::newRow("a click from the next owner of the server's name")
        << QStringList{"replaced", "server ActivationToken token-1",
                       "server ActionInvoked show-in-folder", "server ActionInvoked default"}
        << true << QStringList{};
}

void TestEndingNoticeLinux::signalsActOnlyFromTheServerAndOnce()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, fileManager);
    QFETCH(QStringList, expected);
    std::unique_ptr<FakeFileManager> manager;
    if (fileManager) {
        manager = std::make_unique<FakeFileManager>(m_buses.sessionAddress());
        QVERIFY(manager->isPublished());
    }
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    const auto unset =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    ForgedNotifications forger(m_buses.sessionAddress());
    QVERIFY(forger.flush());
    WindowFixture w(WindowFixture::Desktop::Platform);
    runJob(w, JobEnding::Complete, false);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(1));
    const uint id = notifiedId();

    SignalCount received(QDBusConnection::sessionBus());
    int sent = 0;
    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(u' ');
        if (words[0] == u"replaced") {
            m_notifications.reset();
            m_notifications = std::make_unique<FakeNotifications>(m_buses.sessionAddress());
            QVERIFY(m_notifications->isPublished());
            continue;
        }
        const int times = words.size() > 3 ? words[3].mid(1).toInt() : 1;
        if (words[0] == u"forger") {
            forger.send(words[1], id, words.value(2), times);
            QVERIFY(forger.flush());
        } else {
            m_notifications->send(words[1], id, words.value(2), times);
            QVERIFY(m_notifications->flush());
        }
        sent += times;
    }
    // Every signal has come, and the window has taken what it was given of them.
    QTRY_COMPARE_WITH_TIMEOUT(received.count, sent, 30000);
    QCoreApplication::processEvents();
    // Its calls have been taken, and their answers have come back.
    if (manager)
        QVERIFY(manager->drain(QDBusConnection::sessionBus()));
    QVERIFY(m_notifications->drain(QDBusConnection::sessionBus()));
    QCoreApplication::processEvents();

    QStringList done;
    if (manager)
        for (const FakeFileManager::Shown &call : manager->shown())
            done << call.method + u' ' + call.startupId;
    for (qsizetype i = 0; i < opened.urls.size(); ++i)
        done << QStringLiteral("open");
    if (w.form.isActiveWindow())
        done << QStringLiteral("front");
    QCOMPARE(done, expected);
}

void TestEndingNoticeLinux::namesStandApart_data()
{
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("outputName");
    // @IN@ stands for the input's path.
    QTest::addColumn<QString>("body");

    // Raw, everything after the override would read backwards, whatever the server adds.
    QTest::newRow("a complete job's file")
        << true << "job.fake"
        << "clip" + RLO + "1.avi" << FSI + "clip" + RLO + "1.avi" + PDI;
    // FFmpeg names the input it could not read, as it was given.
    QTest::newRow("the input in the encoder's reason")
        << false << "job" + RLO + "ekaf.mkv"
        << "out.avi" << FSI + "@IN@" + PDI + ": Invalid data found when processing input";
}

void TestEndingNoticeLinux::namesStandApart()
{
    QFETCH(bool, complete);
    QFETCH(QString, inputName);
    QFETCH(QString, outputName);
    QFETCH(QString, body);
    const QString input = m_dir.filePath(inputName);
    // Not a script: the fake then fails as FFmpeg does on a file it cannot read.
    if (complete)
        writeFakeScript(input, script(JobEnding::Complete));
    else
        writeFile(input, "not a video\n");
    const QString output = m_dir.filePath(outputName);
    QFile::remove(output);

    WindowFixture w(WindowFixture::Desktop::Platform);
    w.driver.setPaths(input, output);
    QVERIFY(w.show());
    m_elsewhere->show();
    m_elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_elsewhere.get()));
    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(30000));

    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(1));
    QCOMPARE(m_notifications->notifications().constFirst().body,
             body.replace(QStringLiteral("@IN@"), input));
    // The window's own report is the encoder's words as they are.
    if (!complete)
        QCOMPARE(w.dialogs.shown().constLast().text,
                 "Converting failed\n" + input + ": Invalid data found when processing input");
}

void TestEndingNoticeLinux::failureToSetTheOldFileAsideStandsApart()
{
    // The report the window's job makes when the old output cannot be set aside, announced as the
    // desktop announces an unseen ending; the window shows its own text unchanged.
    const QString output = "/home/user/clip" + RLO + "iva.exe";
    const JobRules::FinalReport report =
        JobRules::cannotReplace(output, QStringLiteral("Permission denied"), true);
    DesktopBus bus(DesktopBus::Kind::Session);
    EndingNoticeLinux notice(QStringLiteral("com.vantrel.AviConverter"), bus);
    const auto announcement = DesktopPolicy::announcement({report, output, true}, QString());
    QVERIFY(announcement);

    notice.announce(*announcement);

    QTRY_COMPARE(m_notifications->notifications().size(), qsizetype(1));
    QCOMPARE(m_notifications->notifications().constFirst().body,
             "Cannot replace " + FSI + output + PDI + ": Permission denied");
    QCOMPARE(report.dialog->text,
             "Converting failed\nCannot replace " + output + ": Permission denied");
}

QTEST_MAIN(TestEndingNoticeLinux)
#include "test_endingnotice_linux.moc"
