#include "conversion/pathrules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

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

private:
    QTemporaryDir m_dir;
};

void TestPathRules::aviExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension replaced") << "/v/clip.mp4"
                                        << "/v/clip.avi";
    QTest::newRow("only the last extension") << "/v/clip.final.mp4"
                                             << "/v/clip.final.avi";
    QTest::newRow("already avi") << "/v/clip.avi"
                                 << "/v/clip.avi";
    QTest::newRow("no extension appended") << "/v/clip"
                                           << "/v/clip.avi";
    QTest::newRow("dot in a folder name") << "/v/my.dir/clip"
                                          << "/v/my.dir/clip.avi";
    QTest::newRow("trailing dot") << "/v/clip."
                                  << "/v/clip.avi";
    QTest::newRow("bare name") << "movie.mkv"
                               << "movie.avi";
    // A dot as the very first character of the text is no extension.
    QTest::newRow("leading dot of the whole text") << ".hidden"
                                                   << ".hidden.avi";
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
    // On Linux a colon is an ordinary letter of a file name.
    QTest::newRow("colon is no separator") << "C:clip.mp4"
                                           << ""
                                           << "C:clip.mp4";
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
    QTest::addColumn<QString>("expected"); // %C stands for the current folder
    QTest::newRow("relative") << "a/b.avi"
                              << "%C/a/b.avi";
    QTest::newRow("dot segments") << "./a/../b.avi"
                                  << "%C/b.avi";
    QTest::newRow("absolute with dots") << "/x/./y/../z.avi"
                                        << "/x/z.avi";
    QTest::newRow("leading dash stays a file name") << "-y.avi"
                                                    << "%C/-y.avi";
    QTest::newRow("double slashes") << "/x//y.avi"
                                    << "/x/y.avi";
}

void TestPathRules::absoluteClean()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString current = QDir::currentPath() == u"/" ? QString() : QDir::currentPath();
    QCOMPARE(PathRules::absoluteClean(path), expected.replace(QStringLiteral("%C"), current));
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
    QTest::newRow("a link to it") << "a.avi"
                                  << "link.avi" << true;
    // A hard link has another name and the same inode.
    QTest::newRow("a second name of it") << "a.avi"
                                         << "hard.avi" << true;
    QTest::newRow("another file") << "a.avi"
                                  << "b.avi" << false;
    QTest::newRow("nothing there yet") << "a.avi"
                                       << "new.avi" << false;
    QTest::newRow("nothing there, the same spelling cleaned") << "sub/../new.avi"
                                                              << "new.avi" << true;
}

void TestPathRules::sameFile()
{
    QFETCH(QString, existing);
    QFETCH(QString, candidate);
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    if (!dir.exists(QStringLiteral("a.avi"))) {
        for (const char *name : {"a.avi", "b.avi"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.avi")),
                            dir.filePath(QStringLiteral("link.avi"))));
        QVERIFY(::link(QFile::encodeName(dir.filePath(QStringLiteral("a.avi"))).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("hard.avi"))).constData()) ==
                0);
    }
    QTEST(PathRules::sameFile(dir.filePath(existing), dir.filePath(candidate)), "same");
}

QTEST_MAIN(TestPathRules)
#include "test_pathrules.moc"
