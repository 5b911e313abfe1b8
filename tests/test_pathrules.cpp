#include "conversion/pathrules.h"

#include <QDir>
#include <QTest>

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

QTEST_MAIN(TestPathRules)
#include "test_pathrules.moc"
