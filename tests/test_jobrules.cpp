// The job's rules on their own: what the checks conclude from the two texts and the file system,
// and what the final step reports from the state and the run's outcome. No window, no process.

#include "conversion/encodercontract.h"
#include "conversion/jobrules.h"
#include "support/files.h"
#include "support/platformtraits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace JobRules;
using namespace TestSupport;

// Calls the job's decision functions directly and compares their answers with tables of expected
// values. Two kinds of table are used: most hold the arguments and let the test method make the
// call, while the ones for reports hold reports already computed as the table is built, so their
// test methods have less left to do. The file checks work on a small folder of real files that is
// set up once, made the current directory and shared by the rows. The declarations here register
// the types with Qt's meta-type system, through which test columns store and fetch their values.
Q_DECLARE_METATYPE(TConvertState)
Q_DECLARE_METATYPE(JobStage)
Q_DECLARE_METATYPE(JobRules::Press)
Q_DECLARE_METATYPE(JobRules::Caption)
Q_DECLARE_METATYPE(std::optional<quint64>)
Q_DECLARE_METATYPE(std::optional<JobRules::StopPress>)
Q_DECLARE_METATYPE(JobRules::FinalReport)
Q_DECLARE_METATYPE(JobRules::Dialog)

class TestJobRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls a slot ending in _data first and then runs its partner once for each row, so
    // the two must agree on column names and types; a mismatch shows up when the test runs, not
    // when it is compiled.
    void pressEffect_data();
    void pressEffect();
    void captionAtPress_data();
    void captionAtPress();
    void check_data();
    void check();
    void finalReport_data();
    void finalReport();
    void settlementThatBrokeAPromiseIsTold_data();
    void settlementThatBrokeAPromiseIsTold();
    void cutShort_data();
    void cutShort();

private:
    // The parameter is a copy because replace() changes the string in place. A text without %D
    // comes through as it is, which lets a row hold an empty or a relative path.
    QString expand(QString text) const { return text.replace(QStringLiteral("%D"), m_dir.path()); }

    // Created with the test object and deleted with its contents when that object goes, so after
    // cleanupTestCase() has left the folder.
    QTemporaryDir m_dir;
    // The current directory belongs to the whole process, so the earlier one is kept here to be
    // put back.
    QString m_previousCurrent;
};

// Runs once before the first test. The names made here are what the rows of check_data() rely on:
// changing one changes what several rows mean.
void TestJobRules::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Read before the change below, or there would be nothing to return to. The change itself
    // gives rows such as "./clip.avi" and "sub/../clip.mp4" a known folder to start from.
    m_previousCurrent = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    // clip.mp4 is the input of the rows that pass, clip.avi an input that an output can collide
    // with, and old.avi an output that already exists.
    for (const char *name : {"clip.mp4", "clip.avi", "old.avi"})
        QVERIFY(TestSupport::writeFile(m_dir.filePath(QString::fromLatin1(name)), "data"));
    // The row that uses link.avi is added under the same condition in check_data(), so the link
    // and its row are present or absent together.
    if (usersMakeSymbolicLinks())
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("clip.avi")),
                            m_dir.filePath(QStringLiteral("link.avi"))));
    // Serves as a folder given for an input, as an output folder, and as the step that "sub/.."
    // goes through.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
    // A folder carrying the output's extension: "folder.mp4" becomes this name once the extension
    // is forced.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.avi")));
}

void TestJobRules::cleanupTestCase()
{
    // Must come before the folder is deleted: some systems refuse to remove a directory that is a
    // process's current one.
    QDir::setCurrent(m_previousCurrent);
}

// A press counts on the strength of four things together: the job's stage, its state, whether a
// dialog shows, and what the button said when it was pressed. The rows mostly vary one or two of
// them from a press that works, to show that each can turn it into an ignored one.
void TestJobRules::pressEffect_data()
{
    QTest::addColumn<JobStage>("stage");
    QTest::addColumn<TConvertState>("state");
    QTest::addColumn<bool>("dialogShowing");
    QTest::addColumn<Caption>("atPress");
    QTest::addColumn<Press>("effect");
    const Caption start = Caption::Start;
    const Caption stop = Caption::Stop;
    QTest::newRow("idle window") << JobStage::None << csIdle << false << start << Press::StartsJob;
    QTest::newRow("running job") << JobStage::Running << csConverting << false << stop
                                 << Press::StopsJob;
    // The state is already csStopped but the stage is still Running, so the press remains a stop
    // and does not become a start.
    QTest::newRow("stop pressed again")
        << JobStage::Running << csStopped << false << stop << Press::StopsJob;
    // The second press of a double click on Stop, handled once the stopped job was over, once
    // started a new job and asked to replace the file just stopped.
    QTest::newRow("aimed at stop, handled after the job")
        << JobStage::None << csIdle << false << stop << Press::Ignored;
    // Pressed through a modal window by an assistive tool.
    QTest::newRow("checks or question showing")
        << JobStage::Checking << csIdle << false << start << Press::Ignored;
    // Differs from the running job in the stage alone. The state is still csConverting while the
    // report shows, so a rule that looked at the state without the stage would take this press for
    // a stop.
    QTest::newRow("final report showing")
        << JobStage::Reporting << csConverting << false << stop << Press::Ignored;
    QTest::newRow("report after a stop")
        << JobStage::Reporting << csStopped << false << stop << Press::Ignored;
    // The same values as the idle window except for the dialog flag, which is enough to keep a job
    // from starting.
    QTest::newRow("file dialog showing")
        << JobStage::None << csIdle << true << start << Press::Ignored;
}

void TestJobRules::pressEffect()
{
    QFETCH(JobStage, stage);
    QFETCH(TConvertState, state);
    QFETCH(bool, dialogShowing);
    QFETCH(Caption, atPress);
    QTEST(JobRules::pressEffect(stage, state, dialogShowing, atPress), "effect");
}

// Finds what the button said when it was pressed, which may differ from what it says when the
// click is handled. After a stop, a press still counts as aimed at "Stop" while its distance from
// the stopping press is below the longer of the double-click time and the wind-down. With 400 and
// 120 the border is 400; with 400 and 1000 it is 1000.
void TestJobRules::captionAtPress_data()
{
    QTest::addColumn<Caption>("now");
    QTest::addColumn<std::optional<quint64>>("pressTime");
    QTest::addColumn<std::optional<StopPress>>("lastStop");
    QTest::addColumn<Caption>("atPress");
    const Caption start = Caption::Start;
    const Caption stop = Caption::Stop;
    // captionAtPress() passes the same 400 as a literal. Change both together, or the rows at 399
    // and 400 no longer sit on the two sides of the border.
    constexpr int doubleClick = 400;
    // Window system times count from anywhere: these start near the top of the 64 bits.
    constexpr quint64 t = std::numeric_limits<quint64>::max() - 100000;
    // An empty windDown stands for a wind-down that is not over. The times stay in range: the
    // largest offset added to t is 60000, below the 100000 left under the maximum.
    auto stopAt = [](quint64 time, std::optional<qint64> windDown) {
        return std::optional<StopPress>(StopPress{time, windDown});
    };
    QTest::newRow("no stop before")
        << start << std::optional<quint64>(t) << std::optional<StopPress>() << start;
    // The press comes 50 after the stop, but the caption still reads "Stop", and that settles it.
    QTest::newRow("says stop now")
        << stop << std::optional<quint64>(t) << stopAt(t - 50, {}) << stop;
    // Without a press time there is no distance to measure, so the present caption stands although
    // a stop is on record.
    QTest::newRow("no press made the click")
        << start << std::optional<quint64>() << stopAt(t, 120) << start;
    // At 150 the wind-down of 120 is over and the button reads "Start" again, yet 150 is below
    // 400: this is the second half of a double click on "Stop".
    QTest::newRow("double click, quicker than the wind-down")
        << start << std::optional<quint64>(t + 150) << stopAt(t, 120) << stop;
    QTest::newRow("second press just inside the double click")
        << start << std::optional<quint64>(t + doubleClick - 1) << stopAt(t, 120) << stop;
    // Exactly 400 is already outside: the border itself belongs to the new press.
    QTest::newRow("a press after the double click")
        << start << std::optional<quint64>(t + doubleClick) << stopAt(t, 120) << start;
    // A window that took a second to wind down showed "Stop" all that time.
    QTest::newRow("made during a long wind-down")
        << start << std::optional<quint64>(t + 900) << stopAt(t, 1000) << stop;
    // The wind-down's border is exclusive too: 900 of 1000 was still "Stop", 1000 of 1000 is
    // "Start".
    QTest::newRow("after a long wind-down")
        << start << std::optional<quint64>(t + 1000) << stopAt(t, 1000) << start;
    // 60000 is far beyond the double-click time, but with no end to the wind-down no distance is
    // long enough to make it "Start".
    QTest::newRow("wind-down not over")
        << start << std::optional<quint64>(t + 60000) << stopAt(t, {}) << stop;
    // The press is 10 earlier than the stop. Subtracting these unsigned times would wrap round to
    // a huge distance and look like a press long after the stop, so the order has to be dealt with
    // before the distance.
    QTest::newRow("made before the stopping press")
        << start << std::optional<quint64>(t - 10) << stopAt(t, 120) << stop;
}

void TestJobRules::captionAtPress()
{
    QFETCH(Caption, now);
    QFETCH(std::optional<quint64>, pressTime);
    QFETCH(std::optional<StopPress>, lastStop);
    QTEST(JobRules::captionAtPress(now, pressTime, lastStop, 400), "atPress");
}

void TestJobRules::check_data()
{
    // Which columns count depends on the row: a failing one is compared by dialogText and
    // statusLabel, a passing one by outputPath and ask. The others are filled in but not looked
    // at.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("dialogText"); // empty when the checks pass
    QTest::addColumn<QString>("statusLabel");
    QTest::addColumn<QString>("outputPath");
    QTest::addColumn<bool>("ask");

    const QString noInput = QStringLiteral("Please set a valid input file");
    const QString noInputLabel = QStringLiteral("Error. Please set a valid input file.");
    const QString noFolder = QStringLiteral("Please set a valid directory to save output file");
    const QString noFolderLabel =
        QStringLiteral("Error. Please set the directory to save output file.");
    const QString same = QStringLiteral("The output file must differ from the input file");
    const QString sameLabel =
        QStringLiteral("Error. The output file must differ from the input file.");

    // This row and the next two give an output whose folder exists, so the complaint can come from
    // the input alone.
    QTest::newRow("empty input") << ""
                                 << "%D/out.avi" << noInput << noInputLabel << "" << false;
    QTest::newRow("folder as input") << "%D/sub"
                                     << "%D/out.avi" << noInput << noInputLabel << "" << false;
    QTest::newRow("missing input") << "%D/none.mp4"
                                   << "%D/out.avi" << noInput << noInputLabel << "" << false;
    // A bare name is refused even though the current directory exists and could hold it.
    // "./sub/out.mkv" further down passes: a relative path is accepted once it names a folder.
    QTest::newRow("output without folder part")
        << "%D/clip.mp4"
        << "out.avi" << noFolder << noFolderLabel << "" << false;
    QTest::newRow("output folder missing")
        << "%D/clip.mp4"
        << "%D/none/out.avi" << noFolder << noFolderLabel << "" << false;
    // The parent here exists but is a file, so testing that the parent path exists would not be
    // enough.
    QTest::newRow("output folder is a file")
        << "%D/clip.mp4"
        << "%D/clip.mp4/out.avi" << noFolder << noFolderLabel << "" << false;
    // The two texts differ and name one file, so comparing them as typed would let the encoder
    // write over its own input.
    QTest::newRow("output is the input through ./")
        << "clip.avi"
        << "./clip.avi" << same << sameLabel << "" << false;
    QTest::newRow("output is the input through ..")
        << "%D/clip.avi"
        << "%D/sub/../clip.avi" << same << sameLabel << "" << false;
    // Both names are absolute and already end in .avi; what gives the collision away is following
    // the link.
    if (usersMakeSymbolicLinks())
        QTest::newRow("output is a link to the input")
            << "%D/clip.avi"
            << "%D/link.avi" << same << sameLabel << "" << false;
    // The forced extension turns old.mp4 into the input's own name.
    QTest::newRow("output is the input") << "%D/old.avi"
                                         << "./old.mp4" << same << sameLabel << "" << false;
    QTest::newRow("new output") << "%D/clip.mp4"
                                << "%D/sub/out.avi"
                                << ""
                                << ""
                                << "%D/sub/out.avi" << false;
    // Traced through: "sub/../clip.mp4" loses its detour and becomes clip.mp4 in the test's
    // folder, while "./sub/out.mkv" is made absolute and its .mkv is replaced by .avi.
    QTest::newRow("relative texts made absolute") << "sub/../clip.mp4"
                                                  << "./sub/out.mkv"
                                                  << ""
                                                  << ""
                                                  << "%D/sub/out.avi" << false;
    // The one row that expects the question, since old.avi is a file that is already there.
    QTest::newRow("existing output asks") << "%D/clip.mp4"
                                          << "%D/old.avi"
                                          << ""
                                          << ""
                                          << "%D/old.avi" << true;
    // One branch or the other adds rows, so the same name is expected to be refused on one
    // platform and accepted on the next. A refused name gets the message for a bad output folder,
    // as there is no text of its own for it.
    if (keepsDeviceNames()) {
        // Names Windows keeps for devices, in any case and with any extension, hold no file; nor
        // does a name ending in a dot or a blank, which Windows would write under another name. The
        // ports' numbers may be the superscripts one to three as well.
        for (const char16_t *name : {u"CON", u"nul.avi", u"Com1.mkv", u"lpt9", u"AUX.tar.gz",
                                     u"prn .avi", u"COM\u00B9.avi", u"com\u00B2", u"LPT\u00B3.mkv"})
            QTest::newRow(qPrintable(QStringLiteral("reserved name ") + QString::fromUtf16(name)))
                << "%D/clip.mp4" << QStringLiteral("%D/") + QString::fromUtf16(name) << noFolder
                << noFolderLabel << "" << false;
    } else {
        // Elsewhere they are ordinary names.
        QTest::newRow("a name Windows reserves") << "%D/clip.mp4"
                                                 << "%D/CON.mkv"
                                                 << ""
                                                 << ""
                                                 << "%D/CON.avi" << false;
    }
    // Nothing to replace: the encoder's own complaint will say why it cannot write there.
    QTest::newRow("output names a folder") << "%D/clip.mp4"
                                           << "%D/folder.mp4"
                                           << ""
                                           << ""
                                           << "%D/folder.avi" << false;
}

void TestJobRules::check()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, dialogText);
    QFETCH(QString, statusLabel);
    QFETCH(QString, outputPath);
    QFETCH(bool, ask);

    const Checked checked = JobRules::check(expand(input), expand(output));
    // An empty dialogText marks a row whose checks pass; it returns early because such a result
    // has no failure to read.
    if (dialogText.isEmpty()) {
        QVERIFY(!checked.failure);
        // The expected input is fixed because the passing rows all name clip.mp4, absolute or
        // relative. A passing row with another input would need a column for it.
        QCOMPARE(checked.inputPath, m_dir.filePath(QStringLiteral("clip.mp4")));
        QCOMPARE(checked.outputPath, expand(outputPath));
        QCOMPARE(checked.askBeforeReplacing, ask);
        return;
    }
    // Has to come first: QVERIFY leaves the method when it fails, so the lines below never read an
    // empty optional.
    QVERIFY(checked.failure);
    // Compares the whole dialog, so the kind and the absence of a caption are checked along with
    // the text.
    QCOMPARE(checked.failure->dialog, (Dialog{Dialog::Kind::Error, {}, dialogText}));
    QCOMPARE(checked.failure->status, (StatusPair{statusLabel, QStringLiteral("Status: Error")}));
}

// The rules are called while the table is being built, before the test method runs for any row. A
// breakpoint for a wrong report therefore belongs here, not in finalReport().
void TestJobRules::finalReport_data()
{
    // Each row holds what the rule concluded, so the job's three endings share one table.
    QTest::addColumn<FinalReport>("concluded");
    QTest::addColumn<FinalReport>("expected");

    // The exit code is used when succeeded is false and ignored otherwise. An empty reason stands
    // for an encoder that left no words of its own.
    const auto ran = [](bool succeeded, int exitCode, const QString &reason = {}) {
        RunOutcome outcome = succeeded ? RunOutcome::succeeded() : RunOutcome::exited(exitCode);
        outcome.reasonLine = reason;
        return outcome;
    };
    // Works on a copy, so a shared outcome such as stopped can be given figures for one row
    // without changing the others. Both figures are in milliseconds.
    const auto extent = [](RunOutcome outcome, qint64 inputDurationMs, qint64 encodedMs) {
        outcome.inputDurationMs = inputDurationMs;
        outcome.encodedMs = encodedMs;
        return outcome;
    };
    using enum AviProbe::Verdict;
    // Carries a reason line on purpose: the crash row expects the text for a killed encoder, which
    // shows that a crash takes precedence over whatever line was last kept.
    RunOutcome crashed = RunOutcome::crashed(9);
    crashed.reasonLine = QStringLiteral("Press [q] to stop, [?] for help");
    const RunOutcome notStarted =
        RunOutcome::notStarted(QStringLiteral("execve: Permission denied"));
    // By its exit code this is no success. The rows that pair it with csStopped or csClosing show
    // that the job's state outweighs the code, and no failure is reported.
    const RunOutcome stopped = ran(false, 255);

    const StatusPair failedPair{QStringLiteral("Error. Converting failed"),
                                QStringLiteral("Status: Error")};
    const StatusPair stoppedPair{QStringLiteral("Converting is stopped by the user"),
                                 QStringLiteral("Status: Converting is stopped by the user")};
    // The reason appears twice, after the fixed first line in the dialog and alone in its own
    // member. Members not named here, keepsNewOutput among them, stay at their defaults, as they
    // must for a failed job.
    const auto failed = [&](const QString &reason) {
        return FinalReport{
            .dialog =
                Dialog{Dialog::Kind::Error, {}, QStringLiteral("Converting failed\n") + reason},
            .status = failedPair,
            .ending = FinalReport::Ending::Failed,
            .reason = reason};
    };
    // Every text that names the encoder uses the platform's file name; a crash is told by its
    // signal where there are signals.
    const QString encoder = EncoderContract::fileName();
    const QString crashReason = killedReason(encoder);
    const Dialog runBox{Dialog::Kind::CaptionedBox,
                        QStringLiteral("Could not execute command line"),
                        QStringLiteral("execve: Permission denied")};

    const FinalReport complete{
        .dialog = Dialog{Dialog::Kind::Information, {}, QStringLiteral("Converting is complete")},
        .status = {QStringLiteral("Converting is complete"),
                   QStringLiteral("Status: Converting is complete")},
        .keepsNewOutput = true,
        .ending = FinalReport::Ending::Complete};
    // Completion takes three things at once: a job nobody stopped, an encoder that succeeded and
    // an output that plays. Rows further down take away one of them at a time.
    QTest::newRow("complete") << JobRules::finalReport(csConverting, ran(true, 0), Plays)
                              << complete;
    // What was written so far is a playable file, which replaces the old one.
    QTest::newRow("stopped") << JobRules::finalReport(csStopped, stopped, Plays)
                             << FinalReport{.status = stoppedPair, .keepsNewOutput = true};
    // The same stop as above with another verdict on the file. The texts stay the same; what
    // changes is whether the new output is kept.
    QTest::newRow("stopped before anything was written")
        << JobRules::finalReport(csStopped, stopped, Empty) << FinalReport{.status = stoppedPair};
    // It ended by itself within the grace after the stop: still a stop.
    QTest::newRow("stopped, ended well")
        << JobRules::finalReport(csStopped, ran(true, 0), Plays)
        << FinalReport{.status = stoppedPair, .keepsNewOutput = true};
    // A file the encoder was ended by force in the middle of is not finished, whatever it holds.
    QTest::newRow("stopped, killed after the grace")
        << JobRules::finalReport(csStopped, RunOutcome::killed(9), Plays)
        << FinalReport{.status = stoppedPair};
    // Stopped before the first video frame, or ended before the file was closed: the old file
    // stays.
    QTest::newRow("stopped, no video yet")
        << JobRules::finalReport(csStopped, stopped, NoVideo) << FinalReport{.status = stoppedPair};
    QTest::newRow("stopped, file unfinished")
        << JobRules::finalReport(csStopped, stopped, Unfinished)
        << FinalReport{.status = stoppedPair};
    // Closing the window is reported in the same words as a stop and follows the same rule for the
    // file.
    QTest::newRow("window closed, file unfinished")
        << JobRules::finalReport(csClosing, stopped, Unfinished)
        << FinalReport{.status = stoppedPair};
    QTest::newRow("window closed") << JobRules::finalReport(csClosing, stopped, Plays)
                                   << FinalReport{.status = stoppedPair, .keepsNewOutput = true};
    // A failed job never gives up the old output, however much it wrote.
    QTest::newRow("exit code with a reason")
        << JobRules::finalReport(csConverting, ran(false, 1, QStringLiteral("x: Invalid data")),
                                 Plays)
        << failed(QStringLiteral("x: Invalid data"));
    // With no line from the encoder, the reason is put together from its file name and the exit
    // code.
    QTest::newRow("exit code alone") << JobRules::finalReport(csConverting, ran(false, 3), Empty)
                                     << failed(encoder + QStringLiteral(" ended with exit code 3"));
    QTest::newRow("crash") << JobRules::finalReport(csConverting, crashed, Plays)
                           << failed(crashReason);
    // Exit code 0 is not trusted alone: the file is judged as well. An empty one gets this text,
    // while an unfinished one or one without video gets the other.
    QTest::newRow("exit 0 without a file")
        << JobRules::finalReport(csConverting, ran(true, 0), Empty)
        << failed(encoder + QStringLiteral(" wrote no output file"));
    QTest::newRow("exit 0, file unfinished")
        << JobRules::finalReport(csConverting, ran(true, 0), Unfinished)
        << failed(encoder + QStringLiteral(" wrote no playable video"));
    QTest::newRow("exit 0, no video frame")
        << JobRules::finalReport(csConverting, ran(true, 0), NoVideo)
        << failed(encoder + QStringLiteral(" wrote no playable video"));
    // FFmpeg ends with 0 when its input breaks half-way; its own words say why, else the figures.
    QTest::newRow("input cut short, with the encoder's words")
        << JobRules::finalReport(
               csConverting,
               extent(ran(true, 0, QStringLiteral("stream 0, offset 0x5f5e100: partial file")),
                      300000, 102040),
               Plays)
        << failed(QStringLiteral("stream 0, offset 0x5f5e100: partial file"));
    // 102040 ms is 102 whole seconds, shown as 00:01:42 with the fraction dropped, and 300000 ms
    // is 00:05:00. The missing 197960 ms are far above the 6000 ms allowed for this length.
    QTest::newRow("input cut short, without words")
        << JobRules::finalReport(csConverting, extent(ran(true, 0), 300000, 102040), Plays)
        << failed(QStringLiteral("The input ended early: ") + encoder +
                  QStringLiteral(" converted 00:01:42 of 00:05:00"));
    // Here 5500 ms are missing, less than the 6000 ms that 2 % of five minutes allows, so the job
    // counts as complete.
    QTest::newRow("input converted to within the tolerance")
        << JobRules::finalReport(csConverting, extent(ran(true, 0), 300000, 294500), Plays)
        << complete;
    // An input length of -1 means unknown, and the check for an early end is skipped instead of
    // failing the job.
    QTest::newRow("no duration to measure against")
        << JobRules::finalReport(csConverting, extent(ran(true, 0), -1, 3000), Plays) << complete;
    // Stopping short is what a stop does.
    QTest::newRow("stopped, input half done")
        << JobRules::finalReport(csStopped, extent(stopped, 300000, 102040), Plays)
        << FinalReport{.status = stoppedPair, .keepsNewOutput = true};
    // The message sits in boxWhileLocked and the ordinary dialog stays empty, so the user is told
    // once.
    QTest::newRow("could not start")
        << JobRules::finalReport(csConverting, notStarted, Empty)
        << FinalReport{.boxWhileLocked = runBox,
                       .status = failedPair,
                       .ending = FinalReport::Ending::Failed,
                       .reason = QStringLiteral("execve: Permission denied")};
    // The same failed start while closing brings neither box nor reason, just the pair for a
    // stopped job.
    QTest::newRow("could not start, window closing")
        << JobRules::finalReport(csClosing, notStarted, Empty)
        << FinalReport{.status = stoppedPair};
    // Its box shows while the window is still locked, and so does its pair; the job counts as
    // stopped.
    QTest::newRow("encoder missing")
        << JobRules::encoderMissing()
        << FinalReport{.boxWhileLocked =
                           Dialog{Dialog::Kind::Error, {}, QStringLiteral("Can't find ") + encoder},
                       .status = {QStringLiteral("Error. Can't find ") + encoder,
                                  QStringLiteral("Status: Error")},
                       .statusWhileLocked = true,
                       .stopsJob = true,
                       .ending = FinalReport::Ending::NoEncoder};
    // The path as each platform writes it is pathrules' table; here a name both write alike.
    QTest::newRow("old output cannot be moved aside")
        << JobRules::cannotReplace(QStringLiteral("old.avi"), QStringLiteral("Permission denied"),
                                   true)
        << failed(QStringLiteral("Cannot replace old.avi: Permission denied"));
    // The last argument picks the wording: true gives "Cannot replace" as in the row above, false
    // gives "Cannot write".
    QTest::newRow("new output cannot be made")
        << JobRules::cannotReplace(QStringLiteral("new.avi"), QStringLiteral("Permission denied"),
                                   false)
        << failed(QStringLiteral("Cannot write new.avi: Permission denied"));
}

void TestJobRules::finalReport()
{
    QFETCH(FinalReport, concluded);
    QTEST(concluded, "expected");
}

void TestJobRules::settlementThatBrokeAPromiseIsTold_data()
{
    using JobRules::Dialog;
    QTest::addColumn<FinalReport>("report");
    QTest::addColumn<QString>("note");
    QTest::addColumn<Dialog>("dialog");
    const QString note = QStringLiteral("The old file could not be deleted (Permission denied): "
                                        "it is still at /v/.old.avi.replaced-7.");
    // The three reports come from the rules themselves and not from literals, so this table
    // follows their texts. They cover the cases that matter here: an information dialog, an error
    // dialog and no dialog.
    const FinalReport complete =
        JobRules::finalReport(csConverting, RunOutcome::succeeded(), AviProbe::Verdict::Plays);
    const FinalReport stopped =
        JobRules::finalReport(csStopped, RunOutcome::exited(255), AviProbe::Verdict::Plays);
    const FinalReport failed = JobRules::guardLost();
    // Nothing to tell: the report is the report.
    QTest::newRow("complete, as promised") << complete << QString() << *complete.dialog;
    // The note goes on a line of its own after the usual text, and the dialog stays an
    // information: the conversion did succeed.
    QTest::newRow("complete, the old file still there")
        << complete << note
        << Dialog{Dialog::Kind::Information, {}, QStringLiteral("Converting is complete\n") + note};
    QTest::newRow("failed, the old file not back")
        << failed << note
        << Dialog{Dialog::Kind::Error,
                  {},
                  QStringLiteral("Converting failed\nThe encoder's guard ended during the job\n") +
                      note};
    // A stop shows no dialog of its own: the user still hears where the files are.
    QTest::newRow("stopped, the old file not back")
        << stopped << note << Dialog{Dialog::Kind::Error, {}, note};
}

void TestJobRules::settlementThatBrokeAPromiseIsTold()
{
    QFETCH(FinalReport, report);
    QFETCH(QString, note);
    const FinalReport told = JobRules::withSettlement(report, note);
    // Guards the dereference below. It also holds for the stopped row, whose dialog exists because
    // of the note alone.
    QVERIFY(told.dialog);
    QTEST(*told.dialog, "dialog");
    // The note must leave the status pair untouched, and it is kept in the report separately from
    // the dialog's text.
    QCOMPARE(told.status, report.status);
    QCOMPARE(told.settlementNote, note);
}

// The allowance is the larger of two seconds and 2 %, and a gap of exactly that size still passes.
// Ten seconds may lack 2000 ms, so 8000 passes and 7999 does not; a hundred hours may lack 7200000
// ms, so 352800000 passes and one less does not.
void TestJobRules::cutShort_data()
{
    QTest::addColumn<qint64>("inputDurationMs");
    QTest::addColumn<qint64>("encodedMs");
    QTest::addColumn<bool>("short");

    // Short inputs are allowed two seconds, long ones 2 % of their length.
    QTest::newRow("ten seconds, all of it") << qint64(10000) << qint64(10040) << false;
    QTest::newRow("ten seconds, two short") << qint64(10000) << qint64(8000) << false;
    QTest::newRow("ten seconds, just over two short") << qint64(10000) << qint64(7999) << true;
    QTest::newRow("hundred hours, 2 % short") << qint64(360000000) << qint64(352800000) << false;
    QTest::newRow("hundred hours, more") << qint64(360000000) << qint64(352799999) << true;
    QTest::newRow("a third of five minutes") << qint64(300000) << qint64(102040) << true;
    // -1 stands for an unknown value here and in the next row. Subtracted as a number it would
    // give 300001 ms missing and a false alarm, so it has to be ruled out before the figures are
    // compared.
    QTest::newRow("no position") << qint64(300000) << qint64(-1) << false;
    QTest::newRow("no duration") << qint64(-1) << qint64(1000) << false;
    // The whole input is missing, but 1500 ms is within the two seconds, so this rule does not
    // object.
    QTest::newRow("shorter than the tolerance, nothing encoded")
        << qint64(1500) << qint64(0) << false;
}

void TestJobRules::cutShort()
{
    QFETCH(qint64, inputDurationMs);
    QFETCH(qint64, encodedMs);
    QTEST(JobRules::cutShort(inputDurationMs, encodedMs), "short");
}

// The guiless main creates no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestJobRules)
#include "test_jobrules.moc"
