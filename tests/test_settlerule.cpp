// The rule both the program and its guard settle the output's files by, and the guard's life
// around it: the words it follows, the stop it makes for a program that is gone, and the steps it
// takes. The guard's platform primitives are replaced by a recording one; the real guards keep the
// same promises in test_encoderrun and test_programend.

#include "conversion/guardprotocol.h"
#include "conversion/settlerule.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

using AviProbe::Verdict;
using SettleRule::Hidden;
using SettleRule::Step;

Q_DECLARE_METATYPE(Hidden)
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(Step)

namespace {

// A guard's platform that is told a script of words and records what the guard does, on a clock
// of its own.
class RecordingSide final : public GuardProtocol::GuardSide
{
public:
    bool receiveWord(char &word) override
    {
        if (m_next >= words.size())
            return false;
        word = words[m_next++];
        return true;
    }
    bool receiveFolder() override { return note(QStringLiteral("folder")); }
    bool receiveAside() override { return note(QStringLiteral("aside")); }
    void forgetAside() override { note(QStringLiteral("no aside")); }
    bool receiveNewFile() override { return note(QStringLiteral("new file")); }
    bool receiveEncoder() override { return note(QStringLiteral("encoder")); }

    bool runs() override { return encoderRuns && (endsAtMs < 0 || now < endsAtMs); }
    void raiseToNormal() override { note(QStringLiteral("raise")); }
    void askToFinish() override
    {
        note(QStringLiteral("ask at %1").arg(now));
        if (finishesWithinMs >= 0)
            endsAtMs = now + finishesWithinMs;
    }
    void endByForce() override
    {
        note(QStringLiteral("force at %1").arg(now));
        encoderRuns = false;
    }
    long long nowMs() override { return now; }
    void pause(int ms) override { now += ms; }

    Hidden atHidden() override { return hidden; }
    bool newAtName() override { return newAtItsName; }
    AviProbe::Verdict newFile() override { return verdict; }
    void removeHidden() override { note(QStringLiteral("remove hidden")); }
    void removeNew() override { note(QStringLiteral("remove new")); }
    bool putBackOld(bool overNew) override
    {
        note(overNew ? QStringLiteral("put back over new") : QStringLiteral("put back at free"));
        return putBackWorks;
    }
    void unhideOld() override { note(QStringLiteral("unhide")); }

    // The script.
    QByteArray words;
    // Whether an encoder runs, and how long after the polite request it finishes (-1: never).
    bool encoderRuns = false;
    long long finishesWithinMs = -1;
    Hidden hidden = Hidden::Nothing;
    bool newAtItsName = false;
    Verdict verdict = Verdict::Empty;
    bool putBackWorks = true;

    long long now = 0;
    QStringList done;

private:
    bool note(const QString &what)
    {
        done << what;
        return true;
    }
    qsizetype m_next = 0;
    long long endsAtMs = -1;
};

constexpr int GraceMs = 1000;

} // namespace

class TestSettleRule : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void guardFollowsUntilReleasedOrGone_data();
    void guardFollowsUntilReleasedOrGone();
    void goneProgramsRunIsStoppedAsAStop_data();
    void goneProgramsRunIsStoppedAsAStop();
    void oldEntryThatCannotComeBackIsShown();
};

void TestSettleRule::rule_data()
{
    QTest::addColumn<Hidden>("hidden");
    QTest::addColumn<bool>("newAtName");
    QTest::addColumn<Verdict>("newFile");
    QTest::addColumn<bool>("mayKeepNew"); // ended complete or stopped, not by force
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("newStays");

    // An old entry aside: given up only for a new file that plays, at its name, ended in time.
    QTest::newRow("old aside, new plays")
        << Hidden::Old << true << Verdict::Plays << true << Step::GiveUpOld << true;
    QTest::newRow("old aside, new plays, ended by force")
        << Hidden::Old << true << Verdict::Plays << false << Step::PutBackOld << false;
    QTest::newRow("old aside, new plays, no longer at its name")
        << Hidden::Old << false << Verdict::Plays << true << Step::PutBackOld << false;
    QTest::newRow("old aside, new unfinished")
        << Hidden::Old << true << Verdict::Unfinished << true << Step::PutBackOld << false;
    QTest::newRow("old aside, new without video")
        << Hidden::Old << true << Verdict::NoVideo << true << Step::PutBackOld << false;
    QTest::newRow("old aside, new empty")
        << Hidden::Old << true << Verdict::Empty << true << Step::PutBackOld << false;
    QTest::newRow("old aside, new empty, ended by force")
        << Hidden::Old << true << Verdict::Empty << false << Step::PutBackOld << false;
    QTest::newRow("old aside, new empty, no longer at its name")
        << Hidden::Old << false << Verdict::Empty << true << Step::PutBackOld << false;

    // The program's own file made under the hidden name and never swapped in: nothing of the
    // user's was moved, and only that file goes.
    QTest::newRow("own file under the hidden name")
        << Hidden::OwnNew << false << Verdict::Empty << true << Step::RemoveOwnAtHidden << false;
    QTest::newRow("own file under the hidden name, ended by force")
        << Hidden::OwnNew << false << Verdict::Empty << false << Step::RemoveOwnAtHidden << false;

    // Nothing of the user's aside: only the program's own file, still empty and at its name, goes.
    QTest::newRow("nothing aside, new empty")
        << Hidden::Nothing << true << Verdict::Empty << true << Step::RemoveEmptyNew << false;
    QTest::newRow("nothing aside, new empty, ended by force")
        << Hidden::Nothing << true << Verdict::Empty << false << Step::RemoveEmptyNew << false;
    QTest::newRow("nothing aside, something else at the name")
        << Hidden::Nothing << false << Verdict::Empty << true << Step::Nothing << false;
    QTest::newRow("nothing aside, new unfinished")
        << Hidden::Nothing << true << Verdict::Unfinished << true << Step::Nothing << false;
    QTest::newRow("nothing aside, new without video")
        << Hidden::Nothing << true << Verdict::NoVideo << false << Step::Nothing << false;
    QTest::newRow("nothing aside, new plays")
        << Hidden::Nothing << true << Verdict::Plays << true << Step::Nothing << true;
    QTest::newRow("nothing aside, new plays, ended by force")
        << Hidden::Nothing << true << Verdict::Plays << false << Step::Nothing << false;
}

void TestSettleRule::rule()
{
    QFETCH(Hidden, hidden);
    QFETCH(bool, newAtName);
    QFETCH(Verdict, newFile);
    QFETCH(bool, mayKeepNew);
    const SettleRule::Facts facts{hidden, newAtName, newFile, mayKeepNew};
    QTEST(SettleRule::decide(facts), "step");
    QTEST(SettleRule::newFileStays(facts), "newStays");

    // The guard takes the same step for a program that is gone: stopped in time is "may keep".
    RecordingSide side;
    side.hidden = hidden;
    side.newAtItsName = newAtName;
    side.verdict = newFile;
    GuardProtocol::settleFiles(side, !mayKeepNew);
    QFETCH(Step, step);
    const QStringList expected = [step, newAtName] {
        switch (step) {
        case Step::Nothing:
            return QStringList();
        case Step::RemoveOwnAtHidden:
        case Step::GiveUpOld:
            return QStringList{QStringLiteral("remove hidden")};
        case Step::RemoveEmptyNew:
            return QStringList{QStringLiteral("remove new")};
        case Step::PutBackOld:
            return QStringList{newAtName ? QStringLiteral("put back over new")
                                         : QStringLiteral("put back at free")};
        }
        return QStringList{QStringLiteral("?")};
    }();
    QCOMPARE(side.done, expected);
}

void TestSettleRule::guardFollowsUntilReleasedOrGone_data()
{
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<bool>("released");
    QTest::addColumn<QStringList>("done");
    const QStringList job{QStringLiteral("folder"), QStringLiteral("aside"),
                          QStringLiteral("new file"), QStringLiteral("encoder")};
    QTest::newRow("a whole job, released") << QByteArray("DAWES") << true << job;
    QTest::newRow("released before anything") << QByteArray("S") << true << QStringList();
    QTest::newRow("the program gone mid-job") << QByteArray("DAWE") << false << job;
    QTest::newRow("nothing aside after all")
        << QByteArray("DANS") << true
        << QStringList{QStringLiteral("folder"), QStringLiteral("aside"),
                       QStringLiteral("no aside")};
    // A word the guard does not know is no program of ours: it is taken as the program's end.
    QTest::newRow("an unknown word")
        << QByteArray("DXS") << false << QStringList{QStringLiteral("folder")};
    QTest::newRow("nothing after a release") << QByteArray("SD") << true << QStringList();
}

void TestSettleRule::guardFollowsUntilReleasedOrGone()
{
    QFETCH(QByteArray, words);
    RecordingSide side;
    side.words = words;
    QTEST(GuardProtocol::follow(side), "released");
    QTEST(side.done, "done");
}

void TestSettleRule::goneProgramsRunIsStoppedAsAStop_data()
{
    QTest::addColumn<long long>("finishesWithinMs"); // after the request; -1: never
    QTest::addColumn<QStringList>("done");
    const QString old = QStringLiteral("remove hidden");
    const QString back = QStringLiteral("put back over new");
    // Finished in the grace, its file may stay; ended by force after it, it may not.
    QTest::newRow("finishes at once")
        << 0LL << QStringList{QStringLiteral("raise"), QStringLiteral("ask at 0"), old};
    QTest::newRow("finishes within the grace")
        << 990LL << QStringList{QStringLiteral("raise"), QStringLiteral("ask at 0"), old};
    QTest::newRow("never finishes")
        << -1LL
        << QStringList{QStringLiteral("raise"), QStringLiteral("ask at 0"),
                       QStringLiteral("force at %1").arg(GraceMs), back};
}

void TestSettleRule::goneProgramsRunIsStoppedAsAStop()
{
    QFETCH(long long, finishesWithinMs);
    RecordingSide side;
    side.words = QByteArray("DAWE");
    side.encoderRuns = true;
    side.finishesWithinMs = finishesWithinMs;
    side.hidden = Hidden::Old;
    side.newAtItsName = true;
    side.verdict = Verdict::Plays;
    GuardProtocol::guardJob(side, GraceMs);
    QStringList done = side.done.mid(4); // after the job's words
    QTEST(done, "done");
}

void TestSettleRule::oldEntryThatCannotComeBackIsShown()
{
    // Somebody else's entry has the name: the old one is never left hidden.
    RecordingSide side;
    side.hidden = Hidden::Old;
    side.newAtItsName = false;
    side.putBackWorks = false;
    GuardProtocol::guardJob(side, GraceMs); // gone at once, nothing ran
    QCOMPARE(side.done,
             (QStringList{QStringLiteral("put back at free"), QStringLiteral("unhide")}));
}

QTEST_GUILESS_MAIN(TestSettleRule)
#include "test_settlerule.moc"
