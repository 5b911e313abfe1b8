// File names in the texts handed to the desktop: each stands between first-strong isolates, so
// that the controls a hostile name holds cannot reorder the words around it. Checked as the text
// handed over, and laid out by Qt's own bidirectional algorithm as a desktop would show it.

#include "ui/desktop/desktoptext.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextLayout>

namespace {
const QString FSI(QChar(0x2068));
const QString PDI(QChar(0x2069));
const QString RLO(QChar(0x202E));
const QString RLI(QChar(0x2067));

// The caret's place before each character of text, laid out on one line in a left-to-right
// paragraph.
QList<qreal> caretPlaces(const QString &text)
{
    QTextLayout layout(text);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    QList<qreal> places;
    for (int i = 0; i <= text.size(); ++i)
        places << line.cursorToX(i);
    return places;
}

// Whether the words from `from` on read left to right, each character after the one before it and
// all of them after everything before `from`, as they would with a name of plain letters.
bool readsInOrderFrom(const QString &text, qsizetype from)
{
    const QList<qreal> places = caretPlaces(text);
    const qreal before = *std::max_element(places.cbegin(), places.cbegin() + from);
    for (qsizetype i = from + 1; i < places.size(); ++i)
        if (places[i] <= places[i - 1] || places[i] <= before)
            return false;
    return true;
}
} // namespace

class TestDesktopText : public QObject
{
    Q_OBJECT

private slots:
    void isolated_data();
    void isolated();
    void namesInText_data();
    void namesInText();
};

void TestDesktopText::isolated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a plain name") << "clip.avi" << FSI + "clip.avi" + PDI;
    // Shown as "clipexe.avi" reversed: a name that pretends to be a video.
    QTest::newRow("a right-to-left override")
        << "clip" + RLO + "iva.exe" << FSI + "clip" + RLO + "iva.exe" + PDI;
    // Its first close would end our isolate and let the override out.
    QTest::newRow("closes an isolate it never opened")
        << "clip" + PDI + RLO + "iva.exe" << FSI + FSI + "clip" + PDI + RLO + "iva.exe" + PDI;
    // Our close would end only its isolate.
    QTest::newRow("leaves an isolate of its own open")
        << "clip" + RLI + "iva.exe" << FSI + "clip" + RLI + "iva.exe" + PDI + PDI;
    QTest::newRow("both") << PDI + RLI + "x" << FSI + FSI + PDI + RLI + "x" + PDI + PDI;
}

void TestDesktopText::isolated()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString result = DesktopText::isolated(name);
    QCOMPARE(result, expected);
    // What a desktop shows: the words after the name are not turned around, nor its full stop
    // moved before them.
    const QString after = QStringLiteral(": done.");
    QVERIFY(readsInOrderFrom("Converting " + result + after, 11 + result.size()));
}

void TestDesktopText::namesInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    const QString hostile = "/tmp/clip" + RLO + "iva.exe";
    QTest::newRow("the failure to set a file aside")
        << "Cannot replace " + hostile + ": Permission denied" << QStringList{hostile}
        << "Cannot replace " + FSI + hostile + PDI + ": Permission denied";
    // The encoder names the input as it was given, the output too.
    QTest::newRow("each name, each time")
        << "/in.mkv: no /out.avi, /in.mkv" << QStringList{"/in.mkv", "/out.avi"}
        << FSI + "/in.mkv" + PDI + ": no " + FSI + "/out.avi" + PDI + ", " + FSI + "/in.mkv" + PDI;
    QTest::newRow("the longer of two names that begin alike")
        << "/d/x.avi.avi: failed" << QStringList{"/d/x.avi", "/d/x.avi.avi"}
        << FSI + "/d/x.avi.avi" + PDI + ": failed";
    // A job whose encoder never ran has no input to name.
    QTest::newRow("an empty name is none")
        << "Cannot replace" << QStringList{QString()} << "Cannot replace";
    // A line break ends every isolate: each line of a name is isolated on its own.
    QTest::newRow("a name over two lines")
        << "/d/a" + RLO + "\nb: failed" << QStringList{"/d/a" + RLO + "\nb"}
        << FSI + "/d/a" + RLO + PDI + "\n" + FSI + "b" + PDI + ": failed";
}

void TestDesktopText::namesInText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QTEST(DesktopText::withIsolatedNames(text, names), "expected");
}

QTEST_MAIN(TestDesktopText)
#include "test_desktoptext.moc"
