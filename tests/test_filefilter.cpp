// The open and save dialogs' filters, from the "description|patterns" form to Qt's.

#include "conversion/filefilter.h"

#include "support/platformtraits.h"

#include <QTest>

using namespace TestSupport;

class TestFileFilter : public QObject
{
    Q_OBJECT

private slots:
    void filterConversion_data();
    void filterConversion();
};

void TestFileFilter::filterConversion_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // "*.*" lists every file on Windows; elsewhere it would miss the files without an extension.
    const QString allFiles = starDotStarMatchesEveryName() ? QStringLiteral("All Files (*.*)")
                                                           : QStringLiteral("All Files (*)");
    QTest::newRow("open dialog")
        << "Video File |*.flv;*.avi;*.mp4;*.mpg;*.mkv;*.webm;| All Files | *.*"
        << QStringList{QStringLiteral("Video File (*.flv *.avi *.mp4 *.mpg *.mkv *.webm)"),
                       allFiles};
    QTest::newRow("save dialog") << "AVI File|*.avi"
                                 << QStringList{QStringLiteral("AVI File (*.avi)")};
}

void TestFileFilter::filterConversion()
{
    QFETCH(QString, filter);
    QTEST(toQtNameFilters(filter), "expected");
}

QTEST_MAIN(TestFileFilter)
#include "test_filefilter.moc"
