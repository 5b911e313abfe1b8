/*
 * Checks the path helpers against tables of rows: how an output name is derived, how a path is
 * split and made absolute, when two paths mean one file, which names the system reserves, and how
 * paths are spelled in messages and encoder arguments. Qt Test runs each slot once per row of the
 * _data function bearing its name. Platform differences come from the TestSupport predicates,
 * which either leave rows out or change the expected value. Only the same-file test touches the
 * disk, in a temporary folder that its rows share.
 */
#include "conversion/encodercontract.h"
#include "conversion/failurereport.h"
#include "conversion/jobrules.h"
#include "conversion/pathrules.h"
#include "conversion/platform.h"
#include "support/platformtraits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestPathRules : public QObject
{
    Q_OBJECT

private slots:
    void aviExtension_data();
    void aviExtension();
    void pathParts_data();
    void pathParts();
    void absoluteClean_data();
    void absoluteClean();
    void sameFile_data();
    void sameFile();
    void reservedNames_data();
    void reservedNames();
    void pathsLeaveAsThePlatformWritesThem_data();
    void pathsLeaveAsThePlatformWritesThem();

private:
    // Lives as long as the test object, so files made for one sameFile row are still there for the
    // next. Removed with its contents on destruction.
    QTemporaryDir m_dir;
};

void TestPathRules::aviExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension replaced") << "/v/clip.mp4"
                                        << "/v/clip.avi";
    // Only the text after the last dot goes: "clip.final.mp4" keeps "clip.final" and gains ".avi".
    QTest::newRow("only the last extension") << "/v/clip.final.mp4"
                                             << "/v/clip.final.avi";
    QTest::newRow("already avi") << "/v/clip.avi"
                                 << "/v/clip.avi";
    QTest::newRow("no extension appended") << "/v/clip"
                                           << "/v/clip.avi";
    // The last dot of this text stands before the last slash, so it belongs to the folder. Cutting
    // there would give "/v/my.avi", a file in another folder.
    QTest::newRow("dot in a folder name") << "/v/my.dir/clip"
                                          << "/v/my.dir/clip.avi";
    // A dot with nothing after it counts as an empty extension and is replaced, so the result is
    // not "clip..avi".
    QTest::newRow("trailing dot") << "/v/clip."
                                  << "/v/clip.avi";
    QTest::newRow("bare name") << "movie.mkv"
                               << "movie.avi";
    // A dot as the very first character of the text is no extension.
    QTest::newRow("leading dot of the whole text") << ".hidden"
                                                   << ".hidden.avi";
    // Here the dot is not the first character of the text, so all of ".hidden" is taken as the
    // extension and replaced. The row above, without a folder, keeps its name.
    QTest::newRow("leading dot of a file name") << "/v/.hidden"
                                                << "/v/.avi";
    QTest::newRow("empty") << ""
                           << ".avi";
    QTest::newRow("folder only") << "/v/"
                                 << "/v/.avi";
}

void TestPathRules::aviExtension()
{
    QFETCH(QString, path);
    QTEST(PathRules::withAviExtension(path), "expected");
}

// In each row folder and name joined give back the path unchanged: the folder keeps its closing
// separator, and a part that is absent is empty. A new row should keep to this.
void TestPathRules::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("absolute") << "/a/b/c.mp4"
                              << "/a/b/"
                              << "c.mp4";
    QTest::newRow("relative") << "sub/c.mp4"
                              << "sub/"
                              << "c.mp4";
    QTest::newRow("bare name has no folder") << "c.mp4"
                                             << ""
                                             << "c.mp4";
    QTest::newRow("folder only") << "/a/"
                                 << "/a/"
                                 << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    if (backslashSeparatesFolders()) {
        QTest::newRow("backslashes") << "C:\\v\\c.mp4"
                                     << "C:\\v\\"
                                     << "c.mp4";
        // Either separator may come last; the cut follows whichever does. In "C:\v/w\c.mp4" that
        // is the second backslash, and the mixed spelling before it is left as it was.
        QTest::newRow("both separators") << "C:\\v/w\\c.mp4"
                                         << "C:\\v/w\\"
                                         << "c.mp4";
        // Without a separator after the colon the path is relative to that drive's current folder,
        // so "C:" alone is the folder part.
        QTest::newRow("drive-relative") << "C:clip.mp4"
                                        << "C:"
                                        << "clip.mp4";
    } else {
        // Elsewhere a colon is an ordinary letter of a file name.
        QTest::newRow("colon is no separator") << "C:clip.mp4"
                                               << ""
                                               << "C:clip.mp4";
    }
}

void TestPathRules::pathParts()
{
    QFETCH(QString, path);
    QTEST(PathRules::folderPart(path), "folder");
    QTEST(PathRules::fileNamePart(path), "name");
}

void TestPathRules::absoluteClean_data()
{
    QTest::addColumn<QString>("path");
    // %C stands for the current folder, %R for the root a leading "/" names: on Windows the
    // current folder's drive.
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "a/b.avi"
                              << "%C/a/b.avi";
    QTest::newRow("dot segments") << "./a/../b.avi"
                                  << "%C/b.avi";
    QTest::newRow("absolute with dots") << "/x/./y/../z.avi"
                                        << "%R/x/z.avi";
    // Once absolute, the text begins with a folder and no longer with a dash, so a command line
    // cannot take it for an option.
    QTest::newRow("leading dash stays a file name") << "-y.avi"
                                                    << "%C/-y.avi";
    QTest::newRow("double slashes") << "/x//y.avi"
                                    << "%R/x/y.avi";
}

void TestPathRules::absoluteClean()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // At the root the current path is itself "/", and "%C/b.avi" would become "//b.avi". The empty
    // string makes it "/b.avi".
    const QString current = QDir::currentPath() == u"/" ? QString() : QDir::currentPath();
    const QString root = currentDrive();
    // The replacements change the local copy that QFETCH made, not the row's own data.
    QCOMPARE(PathRules::absoluteClean(path),
             expected.replace(QStringLiteral("%C"), current).replace(QStringLiteral("%R"), root));
}

void TestPathRules::sameFile_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("same");
    QTest::newRow("the same path") << "a.avi"
                                   << "a.avi" << true;
    QTest::newRow("through ..") << "a.avi"
                                << "sub/../a.avi" << true;
    // The same condition guards the making of link.avi in sameFile(); the two must stay alike, or
    // this row would name a link that is not there.
    if (usersMakeSymbolicLinks())
        QTest::newRow("a link to it") << "a.avi"
                                      << "link.avi" << true;
    // A hard link has another name and the same inode.
    QTest::newRow("a second name of it") << "a.avi"
                                         << "hard.avi" << true;
    QTest::newRow("another file") << "a.avi"
                                  << "b.avi" << false;
    // No row may create new.avi: this row and those below that use the name depend on its absence.
    QTest::newRow("nothing there yet") << "a.avi"
                                       << "new.avi" << false;
    // With no file on disk to identify, only the spelling can decide: "sub/../new.avi" cleaned is
    // "new.avi".
    QTest::newRow("nothing there, the same spelling cleaned") << "sub/../new.avi"
                                                              << "new.avi" << true;
    if (namesIgnoreCase()) {
        // The input given in capitals is still the input.
        QTest::newRow("the same name in capitals") << "a.avi"
                                                   << "A.AVI" << true;
        // Neither spelling exists on disk, so the comparison of the cleaned paths must itself
        // ignore case.
        QTest::newRow("nothing there, another case") << "new.avi"
                                                     << "NEW.avi" << true;
    }
}

void TestPathRules::sameFile()
{
    QFETCH(QString, existing);
    QFETCH(QString, candidate);
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    // The slot runs once per row, and a.avi marks the folder as already filled. Anything a new row
    // needs on disk belongs inside this block.
    if (!dir.exists(QStringLiteral("a.avi"))) {
        // Each file holds its own name, so the two differ in content though both are five bytes
        // long. Leaving the loop body closes the file, which writes it out.
        for (const char *name : {"a.avi", "b.avi"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        // Unix resolves "sub/../a.avi" step by step, so sub has to exist for that path to reach
        // the file.
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        if (usersMakeSymbolicLinks())
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.avi")),
                                dir.filePath(QStringLiteral("link.avi"))));
        // A hard link needs an existing file to point to, so this comes after the loop.
        QVERIFY(makeHardLink(dir.filePath(QStringLiteral("a.avi")),
                             dir.filePath(QStringLiteral("hard.avi"))));
    }
    QTEST(PathRules::sameFile(dir.filePath(existing), dir.filePath(candidate)), "same");
}

void TestPathRules::reservedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reserved"); // where device names are kept; none is elsewhere
    QTest::newRow("device") << "CON" << true;
    QTest::newRow("device in small letters, with an extension") << "nul.avi" << true;
    QTest::newRow("numbered port") << "Com7.avi" << true;
    // What counts is the text before the first dot, here "LPT1", however many extensions follow.
    QTest::newRow("printer port, two extensions") << "LPT1.tar.avi" << true;
    // Blanks at the end of that text are ignored: "aux  " is still "aux".
    QTest::newRow("device and blanks before the extension") << "aux  .avi" << true;
    // Windows drops dots and blanks at the end of a name, so the file would appear under a
    // different name from the one asked for.
    QTest::newRow("ends in a dot") << "clip.avi." << true;
    QTest::newRow("ends in a blank") << "clip.avi " << true;
    // The superscript digits one to three number ports as the digits do; no other superscript.
    QTest::newRow("port numbered superscript one") << QStringLiteral(u"COM\u00B9.avi") << true;
    QTest::newRow("port numbered superscript two, no extension")
        << QStringLiteral(u"com\u00B2") << true;
    QTest::newRow("port numbered superscript three") << QStringLiteral(u"COM\u00B3.avi") << true;
    QTest::newRow("printer numbered superscript one") << QStringLiteral(u"LPT\u00B9.avi") << true;
    QTest::newRow("printer numbered superscript two") << QStringLiteral(u"lpt\u00B2.avi") << true;
    QTest::newRow("printer numbered superscript three, blank before the extension")
        << QStringLiteral(u"LPT\u00B3 .avi") << true;
    QTest::newRow("port numbered superscript four") << QStringLiteral(u"COM\u2074.avi") << false;
    QTest::newRow("port numbered superscript zero") << QStringLiteral(u"LPT\u2070.avi") << false;
    QTest::newRow("port numbered subscript one") << QStringLiteral(u"COM\u2081.avi") << false;
    // COM and LPT are devices only with a number from 1 to 9, so neither the bare word nor 0 is
    // reserved.
    QTest::newRow("port without a number") << "COM.avi" << false;
    QTest::newRow("port numbered 0") << "LPT0.avi" << false;
    QTest::newRow("device name inside a longer one") << "CONCERT.avi" << false;
    QTest::newRow("device name after the first dot") << "clip.con.avi" << false;
    QTest::newRow("ordinary") << "clip.avi" << false;
}

void TestPathRules::reservedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, reserved);
    // Where no device names are kept the expected value is false for each row, so the whole table
    // also proves that such names are allowed there.
    QCOMPARE(Platform::isReservedName(name), keepsDeviceNames() && reserved);
}

void TestPathRules::pathsLeaveAsThePlatformWritesThem_data()
{
    // A path as Qt gives it (from a dialog, a drop, the checks), and as the user and the encoder
    // must get it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    if (backslashSeparatesFolders()) {
        QTest::newRow("drive") << "C:/Videos/clip.final.avi"
                               << "C:\\Videos\\clip.final.avi";
        QTest::newRow("wine's drive of the root") << "Z:/tmp/a b/in.mp4"
                                                  << "Z:\\tmp\\a b\\in.mp4";
        // Both leading slashes must turn as well, since a share is recognised by its two leading
        // backslashes.
        QTest::newRow("share") << "//server/share/v.avi"
                               << "\\\\server\\share\\v.avi";
        QTest::newRow("already Windows'") << "C:\\Videos\\v.avi"
                                          << "C:\\Videos\\v.avi";
    } else {
        QTest::newRow("absolute") << "/home/me/clip.final.avi"
                                  << "/home/me/clip.final.avi";
        // An ordinary character of a name here.
        QTest::newRow("backslash in a name") << "/tmp/a\\b.avi"
                                             << "/tmp/a\\b.avi";
    }
}

void TestPathRules::pathsLeaveAsThePlatformWritesThem()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(Platform::shownPath(path), shown);
    // The question must show the path on a line of its own; the line breaks on both sides also
    // prove that nothing is added to it.
    QVERIFY(JobRules::replaceQuestion(path).contains(u'\n' + shown + u'\n'));
    QCOMPARE(cannotReplaceReason(path, QStringLiteral("Access is denied.")),
             QStringLiteral("Cannot replace ") + shown + QStringLiteral(": Access is denied."));
    QCOMPARE(cannotWriteReason(path, QStringLiteral("Access is denied.")),
             QStringLiteral("Cannot write ") + shown + QStringLiteral(": Access is denied."));
    // One path serves as both parameters, so a single expected spelling covers both places. The
    // positions are fixed here: second and last. An argument added in front or at the end fails
    // the test.
    const QStringList arguments = EncoderContract::arguments(path, path);
    QCOMPARE(arguments.at(1), shown);
    QCOMPARE(arguments.last(), shown);
}

// The Q_OBJECT class is declared in a .cpp file, so its generated moc code has to be included
// here, after the class; without it the program would not link.
QTEST_MAIN(TestPathRules)
#include "test_pathrules.moc"
