// The window on Windows with the FFmpeg the program ships beside it: its controls are there, and a
// job driven through them turns a real clip into an AVI, or is stopped by the Start/Stop button.

#include "conversion/outputfiles.h"
#include "conversion/platform.h"
#include "support/clock.h"
#include "support/eventlatencyprobe.h"
#include "support/files.h"
#include "support/realencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <thread>

using namespace TestSupport;

class TestWindowsJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsArePresent_data();
    void controlsArePresent();
    void clipBecomesXvidAvi();
    void stopLeavesReadableFile();
    void heldOldFileNeverStopsTheWindow_data();
    void heldOldFileNeverStopsTheWindow();
    void cleanup();

private:
    QString clip(const QString &name) const;
    QString output(const QString &name) const;
};

void TestWindowsJob::initTestCase()
{
    // mkpath also succeeds when the folder already exists, so a repeated run passes here.
    QVERIFY(QDir().mkpath(QStringLiteral(VANTREL_CONVERSIONS)));
}

QString TestWindowsJob::clip(const QString &name) const
{
    return QDir(QStringLiteral(VANTREL_CLIPS)).filePath(name);
}

QString TestWindowsJob::output(const QString &name) const
{
    const QString path = QDir(QStringLiteral(VANTREL_CONVERSIONS)).filePath(name);
    // A file left by an earlier run could pass for this run's result: the stop test waits for a
    // size above 100000 bytes, which an old file would meet at once.
    QFile::remove(path);
    return path;
}

void TestWindowsJob::controlsArePresent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled"); // in a window that waits for a file
    // AdvToolButton2 is Update.
    for (const char *name : {"InputFileEdit", "SelectInputFileButton", "SameCheckBox",
                             "AdvToolButton2", "StartButton", "StatusLabel", "ProgressBar"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // The output is beside the input until the same-folder box is unchecked.
    for (const char *name : {"OutputFileEdit", "SelectOutputFileButton"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestWindowsJob::controlsArePresent()
{
    QFETCH(QString, name);
    WindowFixture w;
    QVERIFY(w.show());
    QWidget *control = w.control(name);
    QVERIFY2(control, qPrintable(name));
    QVERIFY(control->isVisible());
    // Compares with the "enabled" column of the current row and names the row when it fails.
    QTEST(control->isEnabled(), "enabled");
}

void TestWindowsJob::clipBecomesXvidAvi()
{
    WindowFixture w;
    QVERIFY(w.show());
    const QString input = clip(QStringLiteral("mp4-sound.mp4"));
    const QString avi = output(QStringLiteral("through the window.avi"));
    w.driver.setPaths(QDir::toNativeSeparators(input), QDir::toNativeSeparators(avi));
    QVERIFY(w.driver.startAndWait(120000));

    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is complete"));
    QCOMPARE(w.driver.statusPanel(), QStringLiteral("Status: Converting is complete"));
    const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("Converting is complete"));
    const Probe result = probe(avi);
    QVERIFY(result.ok);
    QCOMPARE(result.codecName, QStringLiteral("mpeg4"));
    QCOMPARE(result.codecTag, QStringLiteral("xvid"));
    QCOMPARE(result.audioCodecName, QStringLiteral("mp3"));
    QVERIFY(QFileInfo::exists(input));
    QCOMPARE(w.driver.startButton()->text(), QStringLiteral("Start"));
    // The desktop heard of the job with the paths as the window shows them, made whole (the
    // clips' paths have no drive), and of its end once.
    const auto shown = [](const QString &path) {
        return Platform::shownPath(QFileInfo(path).absoluteFilePath());
    };
    QCOMPARE(w.desktop->startedInputs(), QStringList{shown(input)});
    QVERIFY(!w.desktop->progress().isEmpty());
    QCOMPARE(w.desktop->endings().size(), 1);
    QCOMPARE(w.desktop->endings()[0].report.ending, JobRules::FinalReport::Ending::Complete);
    QCOMPARE(w.desktop->endings()[0].outputPath, shown(avi));
}

void TestWindowsJob::stopLeavesReadableFile()
{
    WindowFixture w;
    QVERIFY(w.show());
    const QString avi = output(QStringLiteral("stopped through the window.avi"));
    w.driver.setPaths(clip(QStringLiteral("long.mkv")), avi);
    w.driver.click("StartButton");
    // One button both starts and stops, so the second click may come only after its caption has
    // changed. The QTRY macros keep events running while they wait.
    QTRY_COMPARE_WITH_TIMEOUT(w.driver.startButton()->text(), QStringLiteral("Stop"), 20000);
    // Stopped once the encoder has written some of the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(avi).size() > 100000, 60000);
    w.driver.click("StartButton");
    QVERIFY(w.driver.waitJobEnded(10000));
    QCOMPARE(w.driver.statusLabel(), QStringLiteral("Converting is stopped by the user"));
    const Probe stopped = probe(avi);
    QVERIFY(stopped.ok);
    QCOMPARE(stopped.codecName, QStringLiteral("mpeg4"));
    // Readable headers alone are not enough: the stopped file must also report some playing time.
    QVERIFY2(stopped.duration > 0, qPrintable(QString::number(stopped.duration)));
}

namespace {
// Holds a file open as a player does (others may read it, but neither rename nor delete it) until
// letGo(), or for holdMs from another thread.
class HeldFile final
{
public:
    HeldFile(const QString &path, int holdMs)
        : m_file(::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)),
          m_letGo([this, holdMs] {
              ::Sleep(DWORD(holdMs));
              ::CloseHandle(m_file);
          })
    {}
    ~HeldFile() { m_letGo.join(); }
    bool isHeld() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file;
    std::thread m_letGo;
};
} // namespace

void TestWindowsJob::heldOldFileNeverStopsTheWindow_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("pressStop"); // Stop pressed while the old file is held
    QTest::addColumn<QString>("status");
    QTest::newRow("let go within the second") << 400 << false << "Converting is complete";
    QTest::newRow("held throughout") << 3000 << false << "Error. Converting failed";
    QTest::newRow("stopped while held") << 3000 << true << "Converting is stopped by the user";
}

void TestWindowsJob::heldOldFileNeverStopsTheWindow()
{
    QFETCH(int, holdMs);
    QFETCH(bool, pressStop);
    QFETCH(QString, status);
    const QString avi = output(QStringLiteral("held by a player.avi"));
    const QByteArray old("the old file, in a player");
    QVERIFY(writeFile(avi, old));
    WindowFixture w;
    QVERIFY(w.show());
    w.dialogs.answerNextQuestion(true);
    w.driver.setPaths(clip(QStringLiteral("mp4-sound.mp4")), QDir::toNativeSeparators(avi));

    EventLatencyProbe latency;
    qint64 guardReady = 0;
    QObject::connect(&w.form, &TMainForm::jobStepReached, &w.form, [&](TMainForm::JobStep step) {
        if (step == TMainForm::JobStep::GuardReady)
            guardReady = monotonicNs();
    });
    latency.start();
    std::optional<HeldFile> player;
    player.emplace(avi, holdMs);
    QVERIFY(player->isHeld());
    w.driver.click("StartButton");
    if (pressStop) {
        QTRY_VERIFY_WITH_TIMEOUT(guardReady != 0, 20000);
        QTest::qWait(300);
        // Still held: nothing is aside yet, and the press ends the job at once.
        QVERIFY(QFileInfo::exists(avi));
        w.driver.click("StartButton");
    }
    QVERIFY(w.driver.waitJobEnded(120000));
    const qint64 ended = monotonicNs();
    latency.stop();
    QVERIFY(guardReady != 0);

    const std::vector<double> delays = latency.delaysHandledBy(guardReady, ended);
    QVERIFY(!delays.empty());
    const double worst = *std::max_element(delays.begin(), delays.end());
    qInfo("event latency from the guard's ready to the job's end: %zu events, worst %.1f ms",
          delays.size(), worst);
    // Events were handled while the file was held: never one wait for the whole of it.
    QVERIFY2(worst < OutputFiles::HeldWaitMs, qPrintable(QString::number(worst)));

    QCOMPARE(w.driver.statusLabel(), status);
    player.reset();
    if (status == u"Converting is complete") {
        const Probe result = probe(avi);
        QVERIFY(result.ok);
        QCOMPARE(result.codecTag, QStringLiteral("xvid"));
    } else {
        QCOMPARE(readFile(avi), old);
    }
    if (status == u"Error. Converting failed") {
        const auto messages = w.dialogs.shownOfType(ScriptedDialogs::Type::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Converting failed\nCannot replace ") +
                                       QDir::toNativeSeparators(QFileInfo(avi).absoluteFilePath()) +
                                       QStringLiteral(": ") +
                                       qt_error_string(ERROR_SHARING_VIOLATION));
    }
    // Nothing is left beside the output, hidden or not.
    QCOMPARE(QDir(QFileInfo(avi).path())
                 .entryList({QStringLiteral("*held by a player*")},
                            QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(avi).fileName()});
}

void TestWindowsJob::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QTEST_MAIN(TestWindowsJob)
#include "test_windowsjob.moc"
