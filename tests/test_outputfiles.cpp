// The output path's files during a job: the old entry set aside under a hidden name, the new file
// made by the program for the encoder, and how both are settled, also when the folder, the file
// system or somebody else in the folder does not play along.

#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "conversion/outputfiles.h"
#include "fakeencoder/fakeavi.h"
#include "support/exfatcard.h"
#include "support/files.h"
#include "support/heldfile.h"
#include "support/platformtraits.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace TestSupport;

namespace {
QString firstHiddenName(const QString &name)
{
    return u'.' + name + QStringLiteral(".replaced-") +
           QString::number(QCoreApplication::applicationPid());
}

// A name in scripts that the ANSI code pages of Windows cannot hold.
const QString OtherScript = QStringLiteral("\u6F22\u5B57 \u2603 clip.avi");

QByteArray avi(FakeAvi::Kind kind)
{
    return QByteArray::fromStdString(FakeAvi::file(kind));
}
const QByteArray Plays = avi(FakeAvi::Kind::Finished);
const QByteArray Unfinished = avi(FakeAvi::Kind::Unfinished);
const QByteArray Old = QByteArrayLiteral("the old file");

// Writes as the encoder writes: to what it was told, replacing what is there.
bool encoderWrites(const OutputFiles &files, const QByteArray &data)
{
    return writeFile(files.encoderPath(), data);
}

// A job on path that fails, then one that completes: the old file comes back, then the new one
// replaces it, and the report has nothing to tell.
void failThenComplete(const QString &path, EncoderGuard &guard)
{
    QString message;
    OutputFiles failed;
    QVERIFY2(prepareWaiting(failed, path, true, guard, message), qPrintable(message));
    QVERIFY(encoderWrites(failed, Plays));
    QVERIFY(failed.settle(false).note.isEmpty());
    QCOMPARE(readFile(path), Old);

    OutputFiles complete;
    QVERIFY2(prepareWaiting(complete, path, true, guard, message), qPrintable(message));
    QVERIFY(encoderWrites(complete, Plays));
    const OutputFiles::Settled settled = complete.settle(true);
    QVERIFY(settled.keptNew);
    QVERIFY(settled.note.isEmpty());
    QCOMPARE(readFile(path), Plays);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}
} // namespace

class TestOutputFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hiddenNameReplacesNothingAndFits_data();
    void hiddenNameReplacesNothingAndFits();
    void settleKeepsTheNewFileOnlyWhenItPlays_data();
    void settleKeepsTheNewFileOnlyWhenItPlays();
    void newFileIsTheProgramsOwn_data();
    void newFileIsTheProgramsOwn();
    void fileGoneSinceTheQuestionIsNotSetAside();
    void longPathsWork_data();
    void longPathsWork();
    void somebodyElsesEntryAtTheNameIsNeverReplaced_data();
    void somebodyElsesEntryAtTheNameIsNeverReplaced();
    void folderChangedDuringTheJobIsSaidPlainly_data();
    void folderChangedDuringTheJobIsSaidPlainly();
    void fileSystemWithoutSwapsOrLinksNeverClobbers();
    void heldFileIsWaitedForAboutASecond_data();
    void heldFileIsWaitedForAboutASecond();
    void guardSettlesOnlyWhatWasSetAside_data();
    void guardSettlesOnlyWhatWasSetAside();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EncoderGuard> m_guard;
};

void TestOutputFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_guard = std::make_unique<EncoderGuard>();
    QString message;
    QVERIFY2(m_guard->make(EncoderRun::StopGraceMs, message), qPrintable(message));
}

void TestOutputFiles::hiddenNameReplacesNothingAndFits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("occupant"); // "file" or "folder" already at the first hidden name
    QTest::addColumn<QString>("asideName");

    const QString pid = QString::number(QCoreApplication::applicationPid());
    QTest::newRow("first name free") << "old.avi"
                                     << "" << firstHiddenName(QStringLiteral("old.avi"));
    // rename(2) once replaced a file there, then deleted it, and failed on a folder.
    QTest::newRow("a file has the first name")
        << "old.avi"
        << "file" << firstHiddenName(QStringLiteral("old.avi")) + QStringLiteral("-2");
    QTest::newRow("a folder has the first name")
        << "old.avi"
        << "folder" << firstHiddenName(QStringLiteral("old.avi")) + QStringLiteral("-2");

    // A name near the limit once failed with "File name too long": its beginning is kept.
    const QString ascii = QString(246, u'a') + QStringLiteral(".avi");
    const QString suffix = QStringLiteral(".replaced-") + pid;
    QTest::newRow("250-byte ASCII name")
        << ascii << "" << u'.' + ascii.left(longestName() - 1 - suffix.size()) + suffix;
    // The hidden name keeps every character, also those the ANSI code pages of Windows would turn
    // into "?", which Windows refuses in a name.
    QTest::newRow("short name in other scripts")
        << OtherScript << "" << firstHiddenName(OtherScript);
    const QString cjk = QString(82, QChar(0x6F22)) + QStringLiteral(".avi");
    if (namesCountUtf16Units()) {
        QTest::newRow("name in a script outside the ANSI code page")
            << cjk << "" << u'.' + cjk + suffix;
        // 250 code units: cut to the limit in UTF-16, never inside a surrogate pair.
        const QString longCjk = QString(246, QChar(0x6F22)) + QStringLiteral(".avi");
        QTest::newRow("250-unit name in another script")
            << longCjk << "" << u'.' + longCjk.left(longestName() - 1 - suffix.size()) + suffix;
        QString pairs;
        for (int i = 0; i < 123; ++i)
            pairs += QStringLiteral("\U0001F3AC");
        pairs += QStringLiteral(".avi");
        const qsizetype keep = longestName() - 1 - suffix.size();
        QTest::newRow("250-unit name of surrogate pairs")
            << pairs << "" << u'.' + pairs.left(keep - keep % 2) + suffix;
    } else {
        // 82 characters of three bytes each: cut at a character, never inside one.
        QTest::newRow("250-byte name in a multi-byte script")
            << cjk << "" << u'.' + cjk.left((longestName() - 1 - suffix.size()) / 3) + suffix;
    }
}

void TestOutputFiles::hiddenNameReplacesNothingAndFits()
{
    QFETCH(QString, name);
    QFETCH(QString, occupant);
    QFETCH(QString, asideName);
    const QString path = m_dir->filePath(name);
    const bool written = writeFile(path, Old);
    if (!keepsNameWhole(name) || !keepsNameWhole(asideName))
        QSKIP("wine cannot hold this name (on a Linux file system: 255 bytes of UTF-8 at most)");
    QVERIFY(written);
    const QString taken = m_dir->filePath(firstHiddenName(name));
    if (occupant == u"file")
        QVERIFY(writeFile(taken, "someone else's"));
    else if (occupant == u"folder")
        QVERIFY(QDir().mkpath(taken + QStringLiteral("/inside")));

    OutputFiles files;
    QString message;
    QVERIFY2(prepareWaiting(files, path, true, *m_guard, message), qPrintable(message));

    QCOMPARE(QDir::fromNativeSeparators(files.asidePath()), m_dir->filePath(asideName));
    QVERIFY(nameLength(asideName) <= longestName());
    QCOMPARE(readFile(m_dir->filePath(asideName)), Old);
    QVERIFY(QFileInfo(m_dir->filePath(asideName)).isHidden());
    // The new file stands at the name at once: the name was never free.
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).size(), 0);
    if (occupant == u"file")
        QCOMPARE(readFile(taken), QByteArray("someone else's"));
    else if (occupant == u"folder")
        QVERIFY(QFileInfo(taken + QStringLiteral("/inside")).isDir());
    files.settle(false);
    QCOMPARE(readFile(path), Old);
}

void TestOutputFiles::settleKeepsTheNewFileOnlyWhenItPlays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly"); // the old file may not be written to
    QTest::addColumn<bool>("keepNew");  // the job ended complete or stopped, not failed
    QTest::addColumn<QByteArray>("newContents");
    QTest::addColumn<QByteArray>("left");
    const QString old = QStringLiteral("old.avi");
    QTest::newRow("complete") << old << false << true << Plays << Plays;
    QTest::newRow("stopped, nothing written") << old << false << true << QByteArray() << Old;
    // A stop in the first moments, or an encoder ended by force: a file that does not play does
    // not replace the old one.
    QTest::newRow("stopped, an unfinished file written")
        << old << false << true << Unfinished << Old;
    QTest::newRow("stopped, a file without video written")
        << old << false << true << avi(FakeAvi::Kind::NoVideo) << Old;
    QTest::newRow("stopped, not an AVI at all")
        << old << false << true << QByteArray("a header and nothing more") << Old;
    // A full disk or a crash half-way left a broken file.
    QTest::newRow("failed after writing") << old << false << false << Plays << Old;
    QTest::newRow("failed, nothing written") << old << false << false << QByteArray() << Old;
    QTest::newRow("complete, a name in other scripts")
        << OtherScript << false << true << Plays << Plays;
    QTest::newRow("failed, a name in other scripts")
        << OtherScript << false << false << Plays << Old;
    // Windows deletes no read-only file: the old one stayed hidden beside the new one.
    QTest::newRow("complete, the old file read-only") << old << true << true << Plays << Plays;
    QTest::newRow("failed, the old file read-only") << old << true << false << Plays << Old;
}

void TestOutputFiles::settleKeepsTheNewFileOnlyWhenItPlays()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(bool, keepNew);
    QFETCH(QByteArray, newContents);
    const QString path = m_dir->filePath(name);
    QVERIFY(writeFile(path, Old));
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
    OutputFiles files;
    QString message;
    QVERIFY(prepareWaiting(files, path, true, *m_guard, message));
    QVERIFY(!files.asidePath().isEmpty());
    if (!newContents.isEmpty())
        QVERIFY(encoderWrites(files, newContents));

    const OutputFiles::Settled settled = files.settle(keepNew);

    QVERIFY2(settled.note.isEmpty(), qPrintable(settled.note));
    QTEST(readFile(path), "left");
    QCOMPARE(settled.keptNew, readFile(path) == newContents);
    QVERIFY(files.asidePath().isEmpty());
    QCOMPARE(entries(m_dir->path()), QStringList{name});
    // An old file put back is no longer hidden.
    QVERIFY(!QFileInfo(path).isHidden());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void TestOutputFiles::newFileIsTheProgramsOwn_data()
{
    QTest::addColumn<QString>("occupant"); // what stands at the output path at the start
    QTest::addColumn<bool>("keepNew");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QStringList>("left");
    const QStringList output{QStringLiteral("out.avi")};
    QTest::newRow("nothing, complete") << "" << true << Plays << output;
    // The program's own empty file goes again when the encoder never wrote to it.
    QTest::newRow("nothing, nothing written") << "" << false << QByteArray() << QStringList();
    QTest::newRow("nothing, failed after writing") << "" << false << Plays << output;
    // A link to nowhere is an entry: it is asked about and set aside, and nothing is ever written
    // through it.
    if (usersMakeSymbolicLinks()) {
        QTest::newRow("a link to nowhere, complete") << "dangling" << true << Plays << output;
        QTest::newRow("a link to nowhere, failed") << "dangling" << false << Plays << output;
    }
}

void TestOutputFiles::newFileIsTheProgramsOwn()
{
    QFETCH(QString, occupant);
    QFETCH(bool, keepNew);
    QFETCH(QByteArray, written);
    const QString path = m_dir->filePath(QStringLiteral("out.avi"));
    QTemporaryDir elsewhere;
    const QString planted = elsewhere.filePath(QStringLiteral("planted.avi"));
    if (occupant == u"dangling")
        QVERIFY(QFile::link(planted, path));

    OutputFiles files;
    QString message;
    QVERIFY2(prepareWaiting(files, path, !occupant.isEmpty(), *m_guard, message),
             qPrintable(message));
    QVERIFY(!QFileInfo(path).isSymLink());
    if (!written.isEmpty())
        QVERIFY(encoderWrites(files, written));
    const OutputFiles::Settled settled = files.settle(keepNew);

    QVERIFY2(settled.note.isEmpty(), qPrintable(settled.note));
    QTEST(entries(m_dir->path()), "left");
    QVERIFY2(!QFileInfo::exists(planted), "written through the link");
    if (occupant == u"dangling" && !keepNew)
        QCOMPARE(QFileInfo(path).symLinkTarget(), planted);
    else if (!written.isEmpty())
        QCOMPARE(readFile(path), written);
}

void TestOutputFiles::fileGoneSinceTheQuestionIsNotSetAside()
{
    // Deleted by someone else while the user was asked: nothing is in the new file's way.
    OutputFiles files;
    QString message;
    const QString path = m_dir->filePath(QStringLiteral("gone.avi"));
    QVERIFY(prepareWaiting(files, path, true, *m_guard, message));
    QVERIFY(message.isEmpty());
    QVERIFY(files.asidePath().isEmpty());
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("gone.avi")});
    files.settle(false);
    QVERIFY(entries(m_dir->path()).isEmpty());
}

void TestOutputFiles::longPathsWork_data()
{
    QTest::addColumn<int>("length");
    // Windows limited paths to 260 characters (MAX_PATH) until programs asked for more, as Qt and
    // FFmpeg do; a folder deep in a user's tree can hold an output past that.
    QTest::newRow("past 260") << 300;
    // The hidden name is longer than the output's: a path that the kernel takes whole once failed
    // as "The encoder's guard is gone", its hidden twin being past PATH_MAX.
    if (longestPath() > 0)
        QTest::newRow("near PATH_MAX") << int(longestPath() - 16);
}

void TestOutputFiles::longPathsWork()
{
    QFETCH(int, length);
    QString folder = m_dir->path();
    const QString step =
        QStringLiteral("/a folder of sixty characters, give or take, for the length");
    while (folder.size() + step.size() + 8 <= length)
        folder += step;
    folder += u'/' + QString(qMax(1, int(length - folder.size() - 9)), u'x');
    if (!QDir().mkpath(folder))
        QSKIP("this system cannot make a folder that long");
    const QString path = folder + QStringLiteral("/old.avi");
    QVERIFY(writeFile(path, Old));
    // The hidden twin may be past what a path may be: it is read by its name in the folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    {
        OutputFiles aside;
        QString message;
        QVERIFY2(prepareWaiting(aside, path, true, *m_guard, message), qPrintable(message));
        QCOMPARE(readFile(QFileInfo(aside.asidePath()).fileName()), Old);
        aside.settle(false);
    }
    failThenComplete(path, *m_guard);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("old.avi")});
}

void TestOutputFiles::somebodyElsesEntryAtTheNameIsNeverReplaced_data()
{
    QTest::addColumn<QString>("planted"); // what somebody else puts at the name during the job
    QTest::addColumn<bool>("keepNew");
    if (usersMakeSymbolicLinks()) {
        QTest::newRow("a link into the user's home, complete") << "link" << true;
        QTest::newRow("a link into the user's home, failed") << "link" << false;
    }
    QTest::newRow("a file of theirs, complete") << "file" << true;
    QTest::newRow("a file of theirs, failed") << "file" << false;
}

void TestOutputFiles::somebodyElsesEntryAtTheNameIsNeverReplaced()
{
    // In a folder others may write to, somebody takes the output's name while the encoder runs
    // (here the test itself plays that user): the encoder still writes only into the file the
    // program made, and the old file is neither lost, nor hidden, nor said to be back.
    QFETCH(QString, planted);
    QFETCH(bool, keepNew);
    const QString path = m_dir->filePath(QStringLiteral("victim.avi"));
    QTemporaryDir home;
    const QString target = home.filePath(QStringLiteral("precious.txt"));
    QVERIFY(writeFile(target, "the user's own"));
    QVERIFY(writeFile(path, Old));
    OutputFiles files;
    QString message;
    QVERIFY(prepareWaiting(files, path, true, *m_guard, message));
    const QString aside = files.asidePath();
    if (filesAreHeldOpenExclusively()) {
        // The program's hold on the new file shares no deletion: nobody can move it out of the
        // way to put something else at its name.
        QVERIFY(!QFile::rename(path, m_dir->filePath(QStringLiteral("moved by them.avi"))));
        QVERIFY(encoderWrites(files, Plays));
        QCOMPARE(files.settle(keepNew).keptNew, keepNew);
        QCOMPARE(readFile(path), keepNew ? Plays : Old);
        QCOMPARE(readFile(target), QByteArray("the user's own"));
        return;
    }
    QVERIFY(QFile::rename(path, m_dir->filePath(QStringLiteral("moved by them.avi"))));
    if (planted == u"link")
        QVERIFY(QFile::link(target, path));
    else
        QVERIFY(writeFile(path, "theirs"));
    QVERIFY(encoderWrites(files, Plays));

    const OutputFiles::Settled settled = files.settle(keepNew);

    QVERIFY(!settled.keptNew);
    QCOMPARE(readFile(target), QByteArray("the user's own"));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("moved by them.avi"))), Plays);
    if (planted == u"file")
        QCOMPARE(readFile(path), QByteArray("theirs"));
    // The old file is shown, under its hidden name without the dot, and the note says where.
    const QString shown = QFileInfo(aside).path() + u'/' + QFileInfo(aside).fileName().mid(1);
    QCOMPARE(readFile(shown), Old);
    QVERIFY(!QFileInfo(shown).isHidden());
    QVERIFY(!QFileInfo::exists(aside));
    QVERIFY2(settled.note.contains(QDir::toNativeSeparators(shown)), qPrintable(settled.note));
    QVERIFY2(settled.note.contains(QStringLiteral("could not be put back")),
             qPrintable(settled.note));
}

void TestOutputFiles::folderChangedDuringTheJobIsSaidPlainly_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("keepNew");
    QTest::addColumn<QString>("noted"); // what the note must say
    QTest::newRow("made read-only, complete") << "read-only" << true << "could not be deleted";
    QTest::newRow("made read-only, failed") << "read-only" << false << "could not be put back";
    QTest::newRow("moved, complete") << "moved" << true << "was moved";
    QTest::newRow("moved, failed") << "moved" << false << "was moved";
}

void TestOutputFiles::folderChangedDuringTheJobIsSaidPlainly()
{
    QFETCH(QString, change);
    QFETCH(bool, keepNew);
    QFETCH(QString, noted);
    if (change == u"read-only" && !permissionsStopThisProcess())
        QSKIP("needs an ordinary user where permissions stop one: root may write into a "
              "read-only folder, and Windows' read-only bit keeps nobody out of one");
    if (change == u"moved" && filesAreHeldOpenExclusively())
        QSKIP("nobody moves the folder the job holds here");
    const QString folder = m_dir->filePath(QStringLiteral("videos"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/mid.avi");
    QVERIFY(writeFile(path, Old));
    OutputFiles files;
    QString message;
    QVERIFY(prepareWaiting(files, path, true, *m_guard, message));
    const QString hidden = QFileInfo(files.asidePath()).fileName();
    QVERIFY(encoderWrites(files, Plays));
    QString now = folder;
    if (change == u"read-only") {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        now = m_dir->filePath(QStringLiteral("renamed videos"));
        QVERIFY(QDir().rename(folder, now));
    }

    const OutputFiles::Settled settled = files.settle(keepNew);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY2(settled.note.contains(noted), qPrintable(settled.note));
    if (change == u"read-only") {
        // Nothing could be changed, and the note names the file that is still hidden.
        QVERIFY2(settled.note.contains(now + u'/' + hidden), qPrintable(settled.note));
        QCOMPARE(readFile(now + u'/' + hidden), Old);
    } else {
        // Settled where the folder is now, and the note names it.
        QVERIFY2(settled.note.contains(now), qPrintable(settled.note));
        QCOMPARE(readFile(now + QStringLiteral("/mid.avi")), keepNew ? Plays : Old);
        QCOMPARE(entries(now), QStringList{QStringLiteral("mid.avi")});
    }
}

void TestOutputFiles::fileSystemWithoutSwapsOrLinksNeverClobbers()
{
    // exFAT through FUSE can neither swap two names, nor rename without replacing, nor link: the
    // old output could never be replaced there.
    QString mounted = qEnvironmentVariable("VANTREL_TEST_EXFAT_FOLDER");
    std::optional<ExfatCard> card;
    // The guard holds the folder it was handed until it is released, before the card goes.
    const auto release = qScopeGuard([&] { m_guard.reset(); });
    if (mounted.isEmpty()) {
        card.emplace(m_dir->path());
        if (!card->failure().isEmpty())
            QFAIL(qPrintable(card->failure()));
        if (card->path().isEmpty())
            QSKIP(qPrintable(card->reason()));
        mounted = card->path();
    }
    QTemporaryDir onCard(mounted + QStringLiteral("/job-XXXXXX"));
    QVERIFY(onCard.isValid());
    const QString path = onCard.filePath(QStringLiteral("old.avi"));
    QVERIFY(writeFile(path, Old));
    QVERIFY(writeFile(onCard.filePath(firstHiddenName(QStringLiteral("old.avi"))), "theirs"));

    failThenComplete(path, *m_guard);
    // The name somebody else had taken was never replaced.
    QCOMPARE(readFile(onCard.filePath(firstHiddenName(QStringLiteral("old.avi")))),
             QByteArray("theirs"));
    QCOMPARE(entries(onCard.path()).size(), 2);
    onCard.remove();
}

void TestOutputFiles::heldFileIsWaitedForAboutASecond_data()
{
    // The file another program holds: "old" when the job starts, "aside" when a complete job
    // gives it up, "new" when a failed job puts the old one back.
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("setAside"); // whether the old file could be set aside
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("old file let go within the second") << "old" << 300 << true << Old;
    QTest::newRow("old file held throughout") << "old" << 3000 << false << Old;
    QTest::newRow("old file held as it is given up") << "aside" << 300 << true << Plays;
    // The job failed, and the broken new file is in a player: the old one comes back once it is
    // let go.
    QTest::newRow("broken new file let go within the second") << "new" << 300 << true << Old;
}

void TestOutputFiles::heldFileIsWaitedForAboutASecond()
{
    QFETCH(QString, held);
    QFETCH(int, holdMs);
    QFETCH(bool, setAside);
    QFETCH(QByteArray, left);
    if (!filesAreHeldOpenExclusively())
        QSKIP("an open file keeps nobody from renaming or deleting it here: nothing is held");
    const QString path = m_dir->filePath(QStringLiteral("old.avi"));
    QVERIFY(writeFile(path, Old));
    OutputFiles files;
    QString message;
    QElapsedTimer timer;
    if (held == u"old") {
        const HeldFile player(path, holdMs);
        QVERIFY(player.isHeld());
        timer.start();
        // Told at once, never waited for: the caller's thread goes on with its events, and
        // nothing has changed meanwhile.
        QCOMPARE(files.prepare(path, true, *m_guard, message), OutputFiles::Prepared::Held);
        QVERIFY(files.asidePath().isEmpty());
        QCOMPARE(readFile(path), Old);
        QCOMPARE(prepareWaiting(files, path, true, *m_guard, message), setAside);
        qInfo("set aside after %lld ms", timer.elapsed());
    } else {
        QVERIFY(prepareWaiting(files, path, true, *m_guard, message));
        const bool keepNew = left == Plays;
        QVERIFY(encoderWrites(files, keepNew ? Plays : QByteArray("broken")));
        const HeldFile player(held == u"new" ? path : files.asidePath(), holdMs);
        QVERIFY(player.isHeld());
        timer.start();
        const OutputFiles::Settled first = files.settle(keepNew);
        QVERIFY(first.held);
        QVERIFY(first.note.isEmpty());
        // What becomes of the files was decided at the first call: the new file, closed by now,
        // is not looked at again, and the keepNew of a later call changes nothing.
        const OutputFiles::Settled settled = settleWaiting(files, !keepNew);
        qInfo("settled after %lld ms", timer.elapsed());
        QCOMPARE(settled.keptNew, keepNew);
        QVERIFY2(settled.note.isEmpty(), qPrintable(settled.note));
    }
    if (!setAside) {
        // Tries until the player would have let go, then the system's reason; nothing has
        // changed.
        QCOMPARE(message, HeldFile::systemReason());
        QVERIFY(files.asidePath().isEmpty());
    }
    settleWaiting(files, false);
    QCOMPARE(readFile(path), left);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("old.avi")});
}

void TestOutputFiles::guardSettlesOnlyWhatWasSetAside_data()
{
    QTest::addColumn<QString>("step"); // how far the dying program got
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("atHiddenName");
    QTest::newRow("set aside, nothing new written") << "aside" << Old << QByteArray();
    QTest::newRow("set aside, a new file written") << "written" << Plays << QByteArray();
    QTest::newRow("set aside, an unfinished file written") << "unfinished" << Old << QByteArray();
    // Told of the name, then gone before the rename: the file there is someone else's.
    QTest::newRow("announced, not renamed") << "announced" << Old << QByteArray("someone else's");
    // The new file moved away by somebody else: the old one still comes back.
    QTest::newRow("new file taken away") << "taken" << Old << QByteArray();
}

void TestOutputFiles::guardSettlesOnlyWhatWasSetAside()
{
    QFETCH(QString, step);
    if (!processesCanBeCopied())
        QSKIP("no process is copied here: the guard is tested with a program of its own killed "
              "(test_encoderrun)");
    const QString path = m_dir->filePath(QStringLiteral("old.avi"));
    const QString hidden = m_dir->filePath(firstHiddenName(QStringLiteral("old.avi")));
    QVERIFY(writeFile(path, Old));
    if (step == u"announced")
        QVERIFY(writeFile(hidden, "someone else's"));
    const AsideFiles::Identity old = fileIdentity(path);
    QVERIFY(old != AsideFiles::Identity{});

    // A program of its own that dies at that step, without a word to its guard, and tells the
    // guard's process id.
    const std::optional<qint64> guardPid = runInDyingCopy([&](const auto &tell) {
        EncoderGuard guard;
        QString message;
        if (!guard.make(EncoderRun::StopGraceMs, message))
            return;
        tell(guard.processId());
        OutputFiles files;
        if (step == u"announced") {
            AsideFiles::Folder folder;
            if (!folder.open(m_dir->path(), message) ||
                !guard.watchFolder(folder, QStringLiteral("old.avi")) ||
                !guard.expectAside(QFileInfo(hidden).fileName(), old))
                return;
        } else {
            if (!prepareWaiting(files, path, true, guard, message))
                return;
            if (step == u"written")
                encoderWrites(files, Plays);
            else if (step == u"unfinished")
                encoderWrites(files, Unfinished);
            else if (step == u"taken") {
                encoderWrites(files, Plays);
                std::rename(QFile::encodeName(path).constData(),
                            QFile::encodeName(path + QStringLiteral(".theirs")).constData());
            }
        }
        dieHere();
    });
    QVERIFY(guardPid);

    QVERIFY(waitProcessGone(*guardPid, 5000));
    QTEST(readFile(path), "left");
    QTEST(readFile(hidden), "atHiddenName");
    // Nothing else is left hidden.
    for (const QString &entry : entries(m_dir->path()))
        QVERIFY2(!entry.startsWith(u'.') || m_dir->filePath(entry) == hidden, qPrintable(entry));
}

QTEST_GUILESS_MAIN(TestOutputFiles)
#include "test_outputfiles.moc"
