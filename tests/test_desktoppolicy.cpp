// The job on the desktop as every platform has it: which ending asks for attention and which is
// announced in what words, why the machine stays awake, the order of what the desktop is asked at
// the start and at the end, and the pace of the progress, on a seam that records what it is asked.

#include "ui/desktop/desktoppolicy.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {
using Ending = JobRules::FinalReport::Ending;

const QString FSI(QChar(0x2068));
const QString PDI(QChar(0x2069));
const QString RLO(QChar(0x202E));

// Every call of the policy's, in order: "show 25/100", "hide 25/100", "hold REASON", "release",
// "announce complete | TITLE | BODY | FILE", "withdraw".
class RecordingSeam final : public DesktopSeam
{
public:
    QStringList calls;
    // How the entry answers a show: at once, later (when answerWaiting() is called) or never.
    enum class Answer { AtOnce, Later, Never } answer = Answer::AtOnce;
    // Whether taking the bar away counts as an update the next one keeps its distance from.
    bool hideIsAnUpdate = false;

    void showProgress(const BarProgress &progress, std::function<void()> shown) override
    {
        calls << QStringLiteral("show %1/%2").arg(progress.completed).arg(progress.total);
        if (answer == Answer::AtOnce)
            shown();
        else if (answer == Answer::Later)
            m_waiting = std::move(shown);
    }
    void hideProgress(const BarProgress &last, std::function<void()> sent) override
    {
        calls << QStringLiteral("hide %1/%2").arg(last.completed).arg(last.total);
        if (hideIsAnUpdate)
            sent();
    }
    void holdSleep(const QString &reason) override { calls << QStringLiteral("hold ") + reason; }
    void releaseSleep() override { calls << QStringLiteral("release"); }
    void announce(const EndingAnnouncement &told) override
    {
        calls << QStringLiteral("announce ") + described(told);
    }
    void withdrawAnnouncement() override { calls << QStringLiteral("withdraw"); }

    void answerWaiting()
    {
        if (m_waiting)
            std::exchange(m_waiting, {})();
    }
    void click() { emit announcementClicked(); }
    void lose() { emit progressLost(); }

    static QString described(const EndingAnnouncement &told)
    {
        return QStringList{told.kind == EndingAnnouncement::Kind::Complete
                               ? QStringLiteral("complete")
                               : QStringLiteral("failed"),
                           told.title, told.body, told.shownFile}
            .join(QStringLiteral(" | "));
    }

private:
    std::function<void()> m_waiting;
};

JobRules::FinalReport report(Ending ending, const QString &label, const QString &reason = {})
{
    JobRules::FinalReport final;
    final.ending = ending;
    final.status = {label, QStringLiteral("Status: ") + label};
    final.reason = reason;
    return final;
}
} // namespace

Q_DECLARE_METATYPE(Ending)

class TestDesktopPolicy : public QObject
{
    Q_OBJECT

private slots:
    void endingsOnTheDesktop_data();
    void endingsOnTheDesktop();
    void sleepReasonKeepsTheNameApart_data();
    void sleepReasonKeepsTheNameApart();
    void whatTheSeamIsAsked_data();
    void whatTheSeamIsAsked();
    void clickOnTheAnnouncementWantsTheWindow();
};

void TestDesktopPolicy::endingsOnTheDesktop_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("reason");
    // The input of the job's encoder; empty when none ran.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("unseen");
    QTest::addColumn<bool>("attention");
    // As RecordingSeam describes it; empty when nothing is announced.
    QTest::addColumn<QString>("announced");

    const QString complete = QStringLiteral("Converting is complete");
    const QString failed = QStringLiteral("Converting failed");
    const QString stopped = QStringLiteral("Converting is stopped by the user");
    const QString input = QStringLiteral("/in/clip.mp4");
    const QString reason = input + QStringLiteral(": Invalid data found when processing input\n"
                                                  "Conversion failed!");
    QTest::newRow("complete, unseen: the output's name, and the file to show")
        << Ending::Complete << complete << QString() << input << true << true
        << "complete | " + complete + " | " + FSI + "clip.avi" + PDI + " | /out/clip.avi";
    QTest::newRow("complete, seen: nothing")
        << Ending::Complete << complete << QString() << input << false << false << QString();
    QTest::newRow("failed, unseen: the reason's first line, names apart, no file")
        << Ending::Failed << failed << reason << input << true << true
        << "failed | " + failed + " | " + FSI + input + PDI +
               ": Invalid data found when processing input | ";
    QTest::newRow("failed before the encoder ran: the output's name apart")
        << Ending::Failed << failed
        << QStringLiteral("Cannot replace /out/clip.avi: Permission denied") << QString() << true
        << true
        << "failed | " + failed + " | Cannot replace " + FSI + "/out/clip.avi" + PDI +
               ": Permission denied | ";
    QTest::newRow("failed, seen: nothing")
        << Ending::Failed << failed << reason << input << false << false << QString();
    // The user stopped it: the user was there, but the window may be asked for all the same.
    QTest::newRow("stopped, unseen: attention only")
        << Ending::Stopped << stopped << QString() << input << true << true << QString();
    QTest::newRow("stopped, seen: nothing")
        << Ending::Stopped << stopped << QString() << input << false << false << QString();
    QTest::newRow("no encoder, unseen: attention only")
        << Ending::NoEncoder << QStringLiteral("Error") << QString() << QString() << true << true
        << QString();
}

void TestDesktopPolicy::endingsOnTheDesktop()
{
    QFETCH(Ending, ending);
    QFETCH(QString, label);
    QFETCH(QString, reason);
    QFETCH(QString, input);
    QFETCH(bool, unseen);
    const JobOnDesktop::Ending told{report(ending, label, reason), QStringLiteral("/out/clip.avi"),
                                    unseen};

    QTEST(DesktopPolicy::asksForAttention(told), "attention");
    const auto announcement = DesktopPolicy::announcement(told, input);
    QTEST(announcement ? RecordingSeam::described(*announcement) : QString(), "announced");

    // The desktop asks for both as the rules say, once the job has ended, and only then.
    auto seam = std::make_unique<RecordingSeam>();
    RecordingSeam &calls = *seam;
    DesktopPolicy policy(std::move(seam), nullptr);
    QSignalSpy attention(&policy, &JobOnDesktop::attentionWanted);
    if (!input.isEmpty())
        policy.encoderStarted(input);
    QCOMPARE(attention.count(), 0);
    policy.jobEnded(told);
    QTEST(attention.count() == 1, "attention");
    QTEST(calls.calls.filter(QStringLiteral("announce ")).join(QString()).mid(9), "announced");
}

void TestDesktopPolicy::sleepReasonKeepsTheNameApart_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reason");

    QTest::newRow("the input's name")
        << QStringLiteral("/videos/clip one.mp4") << "Converting " + FSI + "clip one.mp4" + PDI;
    // Shown to whoever asks why the machine stays awake.
    QTest::newRow("a name that turns the text around stays within its isolate")
        << "/videos/evil" + RLO + "4pm.exe"
        << "Converting " + FSI + "evil" + RLO + "4pm.exe" + PDI;
}

void TestDesktopPolicy::sleepReasonKeepsTheNameApart()
{
    QFETCH(QString, input);
    QTEST(DesktopPolicy::sleepReason(input), "reason");
}

void TestDesktopPolicy::whatTheSeamIsAsked_data()
{
    // Steps: "start", "show POSITION DURATION", "end" (complete, unseen), "end seen", "wait MS",
    // "lost" (the entry lost its bar), "later" / "never" (how the entry answers a show from then
    // on), "answer" (the entry answers the show waiting), "hide counts".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QString hold = "hold Converting " + FSI + "clip.mp4" + PDI;
    const QString announced = "announce complete | Converting is complete | " + FSI + "clip.avi" +
                              PDI + " | /out/clip.avi";
    QTest::newRow("a job: awake from the start, at the end sleep, the bar, the word")
        << QStringList{"start", "show 25 100", "end"}
        << QStringList{"withdraw", hold, "show 25/100", "release", "hide 25/100", announced};
    QTest::newRow("seen: sleep and the bar, no word")
        << QStringList{"start", "show 25 100", "end seen"}
        << QStringList{"withdraw", hold, "show 25/100", "release", "hide 25/100"};
    QTest::newRow("the encoder never ran: nothing held, nothing shown, still released")
        << QStringList{"end seen"} << QStringList{"release"};
    QTest::newRow("unknown duration: nothing shown, nothing hidden")
        << QStringList{"show 10 0", "end seen"} << QStringList{"release"};
    QTest::newRow("past the duration")
        << QStringList{"show 130 120", "show -5 120"} << QStringList{"show 120/120"};
    QTest::newRow("quick moves: one at once, then the latest once the gap is over")
        << QStringList{"show 10 100", "show 20 100", "show 30 100", "wait 400"}
        << QStringList{"show 10/100", "show 30/100"};
    QTest::newRow("a bar that stays put is not shown again")
        << QStringList{"show 40 100", "wait 400", "show 40 100", "wait 400"}
        << QStringList{"show 40/100"};
    QTest::newRow("a move after a quiet spell goes at once")
        << QStringList{"show 40 100", "wait 400", "show 50 100"}
        << QStringList{"show 40/100", "show 50/100"};
    QTest::newRow("ended with a show waiting: it never comes, the hide has the latest")
        << QStringList{"show 10 100", "show 20 100", "end seen", "wait 400"}
        << QStringList{"show 10/100", "release", "hide 20/100"};
    QTest::newRow("ended twice: hidden once")
        << QStringList{"show 25 100", "end seen", "end seen"}
        << QStringList{"show 25/100", "release", "hide 25/100", "release"};
    // The gap runs across jobs, from the last update the entry took.
    QTest::newRow("the next job's first progress keeps its distance from the last one shown")
        << QStringList{"show 25 100", "end seen", "show 5 100"}
        << QStringList{"show 25/100", "release", "hide 25/100"};
    QTest::newRow("a hide that is no update: the next job's first progress at once after the gap")
        << QStringList{"show 25 100", "wait 300", "end seen", "show 5 100"}
        << QStringList{"show 25/100", "release", "hide 25/100", "show 5/100"};
    QTest::newRow("a hide that is an update: the next job's first progress keeps its distance")
        << QStringList{"hide counts", "show 25 100", "wait 300", "end seen", "show 5 100"}
        << QStringList{"show 25/100", "release", "hide 25/100"};
    QTest::newRow("lost: the latest at once, and a show waiting finds nothing to do")
        << QStringList{"show 10 100", "show 20 100", "lost", "wait 400"}
        << QStringList{"show 10/100", "show 20/100"};
    QTest::newRow("lost before any progress: nothing") << QStringList{"lost"} << QStringList{};
    QTest::newRow("lost after the end: nothing")
        << QStringList{"show 25 100", "end seen", "lost"}
        << QStringList{"show 25/100", "release", "hide 25/100"};
    // A show the entry did not take is no update: the next position goes at once.
    QTest::newRow("refused: every position is asked again")
        << QStringList{"never", "show 10 100", "show 20 100", "show 20 100"}
        << QStringList{"show 10/100", "show 20/100", "show 20/100"};
    // Until the entry's service is there, each position replaces the one waiting; once it has
    // answered, the gap runs from then.
    QTest::newRow("answered later: the gap runs from the answer")
        << QStringList{"later", "show 10 100", "show 20 100", "answer", "show 30 100", "wait 400"}
        << QStringList{"show 10/100", "show 20/100", "show 30/100"};
}

void TestDesktopPolicy::whatTheSeamIsAsked()
{
    QFETCH(QStringList, steps);
    auto seam = std::make_unique<RecordingSeam>();
    RecordingSeam &recorded = *seam;
    DesktopPolicy policy(std::move(seam), nullptr);
    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (step == u"start")
            policy.encoderStarted(QStringLiteral("/in/clip.mp4"));
        else if (words[0] == u"show")
            policy.showProgress(words[1].toLongLong(), words[2].toLongLong());
        else if (words[0] == u"end")
            policy.jobEnded({report(Ending::Complete, QStringLiteral("Converting is complete")),
                             QStringLiteral("/out/clip.avi"), words.size() == 1});
        else if (words[0] == u"wait")
            QTest::qWait(words[1].toInt());
        else if (step == u"lost")
            recorded.lose();
        else if (step == u"later")
            recorded.answer = RecordingSeam::Answer::Later;
        else if (step == u"never")
            recorded.answer = RecordingSeam::Answer::Never;
        else if (step == u"answer")
            recorded.answerWaiting();
        else
            recorded.hideIsAnUpdate = true;
    }
    QTEST(recorded.calls, "expected");
}

void TestDesktopPolicy::clickOnTheAnnouncementWantsTheWindow()
{
    auto seam = std::make_unique<RecordingSeam>();
    RecordingSeam &recorded = *seam;
    DesktopPolicy policy(std::move(seam), nullptr);
    QSignalSpy wanted(&policy, &JobOnDesktop::windowWanted);
    recorded.click();
    QCOMPARE(wanted.count(), 1);
}

QTEST_GUILESS_MAIN(TestDesktopPolicy)
#include "test_desktoppolicy.moc"
