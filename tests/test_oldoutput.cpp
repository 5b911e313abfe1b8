// The old output file the user agreed to replace: the hidden name it waits under while the encoder
// runs, and how it is settled afterwards.

#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "conversion/oldoutput.h"
#include "support/files.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <thread>
#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace TestSupport;

namespace {
#ifdef Q_OS_WIN
// Windows limits a name to 255 UTF-16 code units, whatever its script.
constexpr qsizetype NameMax = 255;
qsizetype nameLength(const QString &name)
{
    return name.size();
}
#else
constexpr qsizetype NameMax = NAME_MAX;
qsizetype nameLength(const QString &name)
{
    return QFile::encodeName(name).size();
}
#endif

QString firstHiddenName(const QString &name)
{
    return u'.' + name + QStringLiteral(".replaced-") +
           QString::number(QCoreApplication::applicationPid());
}

// A name in scripts that the ANSI code pages of Windows cannot hold.
const QString OtherScript = QStringLiteral("\u6F22\u5B57 \u2603 clip.avi");

#ifdef Q_OS_WIN
// Holds a file open as a player does (others may read it, but neither rename nor delete it) for
// holdMs, from another thread.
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
#endif
} // namespace

class TestOldOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hiddenNameReplacesNothingAndFits_data();
    void hiddenNameReplacesNothingAndFits();
    void settleKeepsTheNewFileOrBringsTheOldBack_data();
    void settleKeepsTheNewFileOrBringsTheOldBack();
    void fileGoneSinceTheQuestionIsNotSetAside();
    void pathsOverTheOldLimitWork();
#ifdef Q_OS_WIN
    void heldFileIsWaitedForAboutASecond_data();
    void heldFileIsWaitedForAboutASecond();
#endif
#ifdef Q_OS_LINUX
    // On Windows the guard is tested with a program of its own killed (test_encoderrun).
    void guardSettlesOnlyWhatWasSetAside_data();
    void guardSettlesOnlyWhatWasSetAside();
#endif

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EncoderGuard> m_guard;
};

void TestOldOutput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_guard = std::make_unique<EncoderGuard>();
    QString message;
    QVERIFY2(m_guard->make(EncoderRun::StopGraceMs, message), qPrintable(message));
}

void TestOldOutput::hiddenNameReplacesNothingAndFits_data()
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
        << ascii << "" << u'.' + ascii.left(NameMax - 1 - suffix.size()) + suffix;
    // The hidden name keeps every character, also those the ANSI code pages of Windows would turn
    // into "?", which Windows refuses in a name.
    QTest::newRow("short name in other scripts")
        << OtherScript << "" << firstHiddenName(OtherScript);
#ifdef Q_OS_WIN
    const QString cjk = QString(82, QChar(0x6F22)) + QStringLiteral(".avi");
    QTest::newRow("name in a script outside the ANSI code page")
        << cjk << "" << u'.' + cjk + suffix;
    // 250 code units: cut to the limit in UTF-16, never inside a surrogate pair.
    const QString longCjk = QString(246, QChar(0x6F22)) + QStringLiteral(".avi");
    QTest::newRow("250-unit name in another script")
        << longCjk << "" << u'.' + longCjk.left(NameMax - 1 - suffix.size()) + suffix;
    QString pairs;
    for (int i = 0; i < 123; ++i)
        pairs += QStringLiteral("\U0001F3AC");
    pairs += QStringLiteral(".avi");
    const qsizetype keep = NameMax - 1 - suffix.size();
    QTest::newRow("250-unit name of surrogate pairs")
        << pairs << "" << u'.' + pairs.left(keep - keep % 2) + suffix;
#else
    // 82 characters of three bytes each: cut at a character, never inside one.
    const QString cjk = QString(82, QChar(0x6F22)) + QStringLiteral(".avi");
    QTest::newRow("250-byte name in a multi-byte script")
        << cjk << "" << u'.' + cjk.left((NAME_MAX - 1 - suffix.size()) / 3) + suffix;
#endif
}

void TestOldOutput::hiddenNameReplacesNothingAndFits()
{
    QFETCH(QString, name);
    QFETCH(QString, occupant);
    QFETCH(QString, asideName);
    const QString path = m_dir->filePath(name);
    const bool written = writeFile(path, "the old file");
#ifdef Q_OS_WIN
    // Wine keeps a Windows name as UTF-8 on the host's file system, 255 bytes at most, and cuts a
    // longer one short without a word; NTFS holds 255 UTF-16 units whatever their script.
    if (runsUnderWine() && (name.toUtf8().size() > 255 || asideName.toUtf8().size() > 255))
        QSKIP("wine cannot hold this name (on a Linux file system: 255 bytes of UTF-8 at most)");
#endif
    QVERIFY(written);
    const QString taken = m_dir->filePath(firstHiddenName(name));
    if (occupant == u"file")
        QVERIFY(writeFile(taken, "someone else's"));
    else if (occupant == u"folder")
        QVERIFY(QDir().mkpath(taken + QStringLiteral("/inside")));

    OldOutput old;
    QString message;
    QVERIFY2(old.setAside(path, *m_guard, message), qPrintable(message));

    QCOMPARE(old.asidePath(), m_dir->filePath(asideName));
    QVERIFY(nameLength(asideName) <= NameMax);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readFile(old.asidePath()), QByteArray("the old file"));
    QVERIFY(QFileInfo(old.asidePath()).isHidden());
    if (occupant == u"file")
        QCOMPARE(readFile(taken), QByteArray("someone else's"));
    else if (occupant == u"folder")
        QVERIFY(QFileInfo(taken + QStringLiteral("/inside")).isDir());
}

void TestOldOutput::settleKeepsTheNewFileOrBringsTheOldBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly"); // the old file may not be written to
    QTest::addColumn<bool>("keepNew");  // the job ended complete or stopped, not failed
    QTest::addColumn<bool>("writeNew");
    QTest::addColumn<QByteArray>("newContents");
    QTest::addColumn<QByteArray>("left");
    const QString old = QStringLiteral("old.avi");
    QTest::newRow("complete") << old << false << true << true << QByteArray("new")
                              << QByteArray("new");
    QTest::newRow("stopped, nothing written")
        << old << false << true << false << QByteArray() << QByteArray("the old file");
    QTest::newRow("stopped, empty file written")
        << old << false << true << true << QByteArray() << QByteArray("the old file");
    // A full disk or a crash half-way left a broken file; the old one was deleted as soon as the
    // new one had begun.
    QTest::newRow("failed after writing")
        << old << false << false << true << QByteArray("broken") << QByteArray("the old file");
    QTest::newRow("failed, nothing written")
        << old << false << false << false << QByteArray() << QByteArray("the old file");
    QTest::newRow("complete, a name in other scripts")
        << OtherScript << false << true << true << QByteArray("new") << QByteArray("new");
    QTest::newRow("failed, a name in other scripts")
        << OtherScript << false << false << true << QByteArray("broken")
        << QByteArray("the old file");
    // Windows deletes no read-only file: the old one stayed hidden beside the new one.
    QTest::newRow("complete, the old file read-only")
        << old << true << true << true << QByteArray("new") << QByteArray("new");
    QTest::newRow("failed, the old file read-only")
        << old << true << false << true << QByteArray("broken") << QByteArray("the old file");
}

void TestOldOutput::settleKeepsTheNewFileOrBringsTheOldBack()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(bool, keepNew);
    QFETCH(bool, writeNew);
    QFETCH(QByteArray, newContents);
    const QString path = m_dir->filePath(name);
    QVERIFY(writeFile(path, "the old file"));
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
    OldOutput old;
    QString message;
    QVERIFY(old.setAside(path, *m_guard, message));
    QVERIFY(!old.asidePath().isEmpty());
    if (writeNew)
        QVERIFY(writeFile(path, newContents));

    old.settle(keepNew);

    QTEST(readFile(path), "left");
    QVERIFY(old.asidePath().isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    // An old file put back is no longer hidden.
    QVERIFY(!QFileInfo(path).isHidden());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void TestOldOutput::fileGoneSinceTheQuestionIsNotSetAside()
{
    // Deleted by someone else while the user was asked: nothing is in the new file's way.
    OldOutput old;
    QString message;
    QVERIFY(old.setAside(m_dir->filePath(QStringLiteral("gone.avi")), *m_guard, message));
    QVERIFY(message.isEmpty());
    QVERIFY(old.asidePath().isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestOldOutput::pathsOverTheOldLimitWork()
{
    // Windows limited paths to 260 characters (MAX_PATH) until programs asked for more, as Qt and
    // FFmpeg do; a folder deep in a user's tree can hold an output past that.
    QString folder = m_dir->path();
    while (folder.size() <= 300)
        folder += QStringLiteral("/a folder of sixty characters, give or take, for the length");
    if (!QDir().mkpath(folder))
        QSKIP("this system cannot make a folder past 260 characters");
    const QString path = folder + QStringLiteral("/old.avi");
    QVERIFY(writeFile(path, "the old file"));
    OldOutput old;
    QString message;
    QVERIFY2(old.setAside(path, *m_guard, message), qPrintable(message));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readFile(old.asidePath()), QByteArray("the old file"));
    QVERIFY(writeFile(path, "broken"));
    old.settle(false);
    QCOMPARE(readFile(path), QByteArray("the old file"));
    QVERIFY(old.setAside(path, *m_guard, message));
    QVERIFY(writeFile(path, "new"));
    old.settle(true);
    QCOMPARE(readFile(path), QByteArray("new"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("old.avi")});
}

#ifdef Q_OS_WIN
void TestOldOutput::heldFileIsWaitedForAboutASecond_data()
{
    QTest::addColumn<QString>("held"); // "old" or "new": the file a player holds
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("setAside"); // whether the old file could be set aside
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("old file let go within the second")
        << "old" << 300 << true << QByteArray("the old file");
    QTest::newRow("old file held throughout")
        << "old" << 3000 << false << QByteArray("the old file");
    // The job failed, and the broken new file is in a player: the old one comes back once it is
    // let go.
    QTest::newRow("broken new file let go within the second")
        << "new" << 300 << true << QByteArray("the old file");
}

void TestOldOutput::heldFileIsWaitedForAboutASecond()
{
    QFETCH(QString, held);
    QFETCH(int, holdMs);
    QFETCH(bool, setAside);
    const QString path = m_dir->filePath(QStringLiteral("old.avi"));
    QVERIFY(writeFile(path, "the old file"));
    OldOutput old;
    QString message;
    QElapsedTimer timer;
    if (held == u"old") {
        const HeldFile player(path, holdMs);
        QVERIFY(player.isHeld());
        timer.start();
        QCOMPARE(old.setAside(path, *m_guard, message), setAside);
        qInfo("set aside after %lld ms", timer.elapsed());
    } else {
        QVERIFY(old.setAside(path, *m_guard, message));
        QVERIFY(writeFile(path, "broken"));
        const HeldFile player(path, holdMs);
        QVERIFY(player.isHeld());
        timer.start();
        old.settle(false);
        qInfo("put back after %lld ms", timer.elapsed());
    }
    if (!setAside) {
        // Tries until the player would have let go, then the system's reason; nothing has
        // changed.
        QCOMPARE(message, qt_error_string(ERROR_SHARING_VIOLATION));
        QVERIFY(old.asidePath().isEmpty());
    }
    old.settle(false);
    QTEST(readFile(path), "left");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("old.avi")});
}
#endif

#ifdef Q_OS_LINUX
void TestOldOutput::guardSettlesOnlyWhatWasSetAside_data()
{
    QTest::addColumn<QString>("step"); // how far the dying program got
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("atHiddenName");
    QTest::newRow("set aside, nothing new written")
        << "aside" << QByteArray("the old file") << QByteArray();
    QTest::newRow("set aside, a new file written")
        << "written" << QByteArray("new") << QByteArray();
    // Told of the name, then gone before the rename: the file there is someone else's.
    QTest::newRow("announced, not renamed")
        << "announced" << QByteArray("the old file") << QByteArray("someone else's");
}

void TestOldOutput::guardSettlesOnlyWhatWasSetAside()
{
    QFETCH(QString, step);
    const QString path = m_dir->filePath(QStringLiteral("old.avi"));
    const QString hidden = m_dir->filePath(firstHiddenName(QStringLiteral("old.avi")));
    QVERIFY(writeFile(path, "the old file"));
    if (step == u"announced")
        QVERIFY(writeFile(hidden, "someone else's"));
    struct stat old {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &old), 0);

    // A program of its own that dies at that step, without a word to its guard: this test runs
    // no other thread, so the forked copy may use everything.
    int guardPid[2];
    QCOMPARE(::pipe(guardPid), 0);
    const pid_t program = ::fork();
    QVERIFY(program >= 0);
    if (program == 0) {
        EncoderGuard guard;
        QString message;
        if (!guard.make(EncoderRun::StopGraceMs, message))
            ::_exit(1);
        const qint64 pid = guard.processId();
        (void)!::write(guardPid[1], &pid, sizeof pid);
        if (step == u"announced") {
            guard.expectAside(path, hidden, {quint64(old.st_dev), quint64(old.st_ino)});
        } else {
            OldOutput aside;
            if (!aside.setAside(path, guard, message))
                ::_exit(1);
            if (step == u"written")
                writeFile(path, "new");
        }
        ::_exit(0);
    }
    ::close(guardPid[1]);
    qint64 guard = 0;
    QCOMPARE(::read(guardPid[0], &guard, sizeof guard), ssize_t(sizeof guard));
    ::close(guardPid[0]);
    int status = 0;
    QCOMPARE(::waitpid(program, &status, 0), program);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QVERIFY(waitProcessGone(guard, 5000));
    QTEST(readFile(path), "left");
    QTEST(readFile(hidden), "atHiddenName");
}
#endif

QTEST_GUILESS_MAIN(TestOldOutput)
#include "test_oldoutput.moc"
