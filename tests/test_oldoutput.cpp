// The old output file the user agreed to replace: the hidden name it waits under while the encoder
// runs, and how it is settled afterwards.

#include "conversion/encoderguard.h"
#include "conversion/encoderrun.h"
#include "conversion/oldoutput.h"
#include "support/files.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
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
#ifdef Q_OS_WIN
    // Names outside the ANSI code page: the hidden name keeps every character (the ANSI code page
    // would turn them into "?", which Windows refuses in a name).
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
    // Wine keeps a Windows name as UTF-8 on the host's file system, whose 255 bytes a name of 250
    // UTF-16 units in four-byte characters exceeds; NTFS holds it.
    if (!written && name.toUtf8().size() > 255)
        QSKIP("the file system cannot hold this name (wine on a Linux file system: 255 bytes of "
              "UTF-8 at most)");
#endif
    QVERIFY(written);
    const QString taken = m_dir->filePath(firstHiddenName(name));
    if (occupant == u"file")
        QVERIFY(writeFile(taken, "someone else's"));
    else if (occupant == u"folder")
        QVERIFY(QDir().mkpath(taken + QStringLiteral("/inside")));

    OldOutput old;
    QString message;
#ifdef Q_OS_WIN
    for (const char *row : {"name in a script outside the ANSI code page",
                            "250-unit name in another script", "250-unit name of surrogate pairs"})
        QEXPECT_FAIL(row,
                     "Windows: the set-aside with UTF-16 names (MoveFileExW) is not built yet; the "
                     "ANSI code page turns these names into \"?\"",
                     Abort);
#endif
    QVERIFY2(old.setAside(path, *m_guard, message), qPrintable(message));

    QCOMPARE(old.asidePath(), m_dir->filePath(asideName));
    QVERIFY(nameLength(asideName) <= NameMax);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readFile(old.asidePath()), QByteArray("the old file"));
    if (occupant == u"file")
        QCOMPARE(readFile(taken), QByteArray("someone else's"));
    else if (occupant == u"folder")
        QVERIFY(QFileInfo(taken + QStringLiteral("/inside")).isDir());
}

void TestOldOutput::settleKeepsTheNewFileOrBringsTheOldBack_data()
{
    QTest::addColumn<bool>("keepNew"); // the job ended complete or stopped, not failed
    QTest::addColumn<bool>("writeNew");
    QTest::addColumn<QByteArray>("newContents");
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("complete") << true << true << QByteArray("new") << QByteArray("new");
    QTest::newRow("stopped, nothing written")
        << true << false << QByteArray() << QByteArray("the old file");
    QTest::newRow("stopped, empty file written")
        << true << true << QByteArray() << QByteArray("the old file");
    // A full disk or a crash half-way left a broken file; the old one was deleted as soon as the
    // new one had begun.
    QTest::newRow("failed after writing")
        << false << true << QByteArray("broken") << QByteArray("the old file");
    QTest::newRow("failed, nothing written")
        << false << false << QByteArray() << QByteArray("the old file");
}

void TestOldOutput::settleKeepsTheNewFileOrBringsTheOldBack()
{
    QFETCH(bool, keepNew);
    QFETCH(bool, writeNew);
    QFETCH(QByteArray, newContents);
    const QString path = m_dir->filePath(QStringLiteral("old.avi"));
    QVERIFY(writeFile(path, "the old file"));
    OldOutput old;
    QString message;
    QVERIFY(old.setAside(path, *m_guard, message));
    QVERIFY(!old.asidePath().isEmpty());
    if (writeNew)
        QVERIFY(writeFile(path, newContents));

    old.settle(keepNew);

    QTEST(readFile(path), "left");
    QVERIFY(old.asidePath().isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("old.avi")});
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
