// Places and sizes of the window's controls at the screen's density, the docking when the window
// grows, the tab order and the stacking of the decoration.

#include "support/designscale.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/mainunit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace {
// Each design number is scaled by itself and sums are made of scaled parts, since s(100) + s(80)
// may differ from s(180) by a rounding step.
int s(int designPixels)
{
    return designScaled(designPixels);
}

// The window's client area, the bottom panels' and the status bar's heights, as designed.
struct Design {
    int width = s(733);
    int height = s(409);
    int panel3Height = s(48);
    int panel2Height = s(50);
    int statusHeight = s(19);
    // Panel1 fills what the bottom panels and the status bar leave.
    int panel1Height(int clientHeight) const
    {
        // At a scale of one, the designed height of 409 leaves 409 - 48 - 50 - 19 = 292. Any
        // growth of the client area goes to Panel1 in full, as the other three heights are fixed.
        return clientHeight - panel3Height - panel2Height - statusHeight;
    }
};

// How much the window grows in the docking test.
constexpr int GrowX = 150;
// Both amounts are plain pixels added after scaling, so the expected growth is the same at any
// density. They differ from each other, so a mix-up of width and height would show.
constexpr int GrowY = 90;

// Panel1 and Panel3 have two one-pixel bevels inside which their decoration fills them.
constexpr int BevelPixels = 2;

} // namespace

// The data functions work out the expected rectangles from Design and s(), and the tests open a
// new window for each row, find the control by its object name and compare. No state passes from
// one test to another. cleanup checks after each row that no window is left over.
class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void controlRectangles_data();
    void controlRectangles();
    void labelsFitTheirCaptions_data();
    void labelsFitTheirCaptions();
    void windowSizeAndMinimum();
    void dockingAfterGrowing_data();
    void dockingAfterGrowing();
    void tabOrder_data();
    void tabOrder();
    void decorationLiesBehindTheControls();
    void cleanup();
};

// Rectangles are relative to the control's parent, as geometry() reports them: StartButton's top
// of 8 counts from Panel2's edge, not from the window's.
void TestGeometry::controlRectangles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");

    const Design d;
    const int panel1Height = d.panel1Height(d.height);
    // "placed" takes design numbers and scales them, while "docked" takes a finished rectangle
    // whose parts are already scaled. Passing scaled values to "placed" would scale them twice.
    const auto placed = [](const char *name, int left, int top, int width, int height) {
        QTest::newRow(name) << QString::fromLatin1(name)
                            << QRect(s(left), s(top), s(width), s(height));
    };
    const auto docked = [](const char *name, const QRect &rect) {
        QTest::newRow(name) << QString::fromLatin1(name) << rect;
    };

    docked("Panel1", QRect(0, 0, d.width, panel1Height));
    // The bevel is taken off both sides and is not scaled: at a scale of one this is 2, 2 with a
    // size of 729 by 288 inside Panel1's 733 by 292.
    docked("HTMLabel6", QRect(BevelPixels, BevelPixels, d.width - 2 * BevelPixels,
                              panel1Height - 2 * BevelPixels));
    placed("HTMLabel2", 11, 15, 711, 114);
    placed("InputFileEdit", 128, 161, 484, 24);
    placed("SelectInputFileButton", 624, 158, 86, 30);
    placed("OutputFileEdit", 128, 201, 484, 24);
    placed("SelectOutputFileButton", 624, 197, 86, 31);
    placed("SameCheckBox", 128, 233, 356, 25);
    placed("AdvToolButton2", 624, 239, 86, 39);

    // The docked strips follow each other without gaps. At a scale of one Panel3 starts at 292,
    // Panel2 at 340 and the status bar at 390, which ends at 409, the client height.
    docked("Panel3", QRect(0, panel1Height, d.width, d.panel3Height));
    docked("HTMLabel3", QRect(BevelPixels, BevelPixels, d.width - 2 * BevelPixels,
                              d.panel3Height - 2 * BevelPixels));
    placed("StatusLabel", 92, 15, 630, 16);

    docked("Panel2", QRect(0, panel1Height + d.panel3Height, d.width, d.panel2Height));
    // Panel2 has no bevel: its decoration covers it whole.
    docked("v", QRect(0, 0, d.width, d.panel2Height));
    placed("ProgressBar", 98, 12, 504, 26);
    placed("StartButton", 617, 8, 93, 31);

    docked("StatusBar", QRect(0, d.height - d.statusHeight, d.width, d.statusHeight));
    docked("StatusPanel0", QRect(0, 0, s(100), d.statusHeight));
    docked("StatusPanel1", QRect(s(100), 0, s(80), d.statusHeight));
    // The left edge is the sum of the two scaled widths before it, so the panels touch without a
    // gap or overlap at any scale.
    docked("StatusPanel2", QRect(s(100) + s(80), 0, s(500), d.statusHeight));
}

void TestGeometry::controlRectangles()
{
    QFETCH(QString, name);
    QFETCH(QRect, expected);

    WindowFixture window;
    // The window is shown before anything is measured, because Qt may put off laying out a hidden
    // window.
    QVERIFY(window.show());
    QWidget *control = window.control(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), expected);
}

// These labels have their own test because their width depends on the font, so a fixed rectangle
// would fail on some machines.
void TestGeometry::labelsFitTheirCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designed");

    // Sized to their captions: a stand-in font a little wider than the designed one widens them.
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(s(43), s(164), s(70), s(16));
    QTest::newRow("LabelOutput") << QStringLiteral("LabelOutput")
                                 << QRect(s(11), s(205), s(102), s(16));
    QTest::newRow("Label4") << QStringLiteral("Label4") << QRect(s(30), s(15), s(48), s(16));
}

void TestGeometry::labelsFitTheirCaptions()
{
    QFETCH(QString, name);
    QFETCH(QRect, designed);

    WindowFixture window;
    QVERIFY(window.show());
    const auto *label = qobject_cast<QLabel *>(window.control(name));
    QVERIFY(label);
    const QRect actual = label->geometry();
    QCOMPARE(actual.topLeft(), designed.topLeft());
    QCOMPARE(actual.height(), designed.height());
    // The wider of the two wins: for a designed width of 70, a caption needing 64 gives 70 and one
    // needing 75 gives 75. The check below limits this: right() is left + width - 1, so a label at
    // 43 before an edit at 128 can be at most 85 wide.
    QCOMPARE(actual.width(), qMax(designed.width(), label->sizeHint().width()));
    // The caption keeps clear of the edit it captions.
    if (QWidget *buddy = label->buddy())
        QVERIFY2(actual.right() < buddy->geometry().left(), qPrintable(name));
}

void TestGeometry::windowSizeAndMinimum()
{
    const Design d;
    WindowFixture window;
    QVERIFY(window.show());
    QCOMPARE(window.form.size(), QSize(d.width, d.height));
    QCOMPARE(window.form.minimumSize(), QSize(d.width, d.height));

    // Half the size lies below the minimum, so the window must end up at its designed size again.
    window.form.resize(d.width / 2, d.height / 2);
    QTRY_COMPARE(window.form.size(), QSize(d.width, d.height));
}

void TestGeometry::dockingAfterGrowing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");

    // At a scale of one the window grows from 733 by 409 to 883 by 499, and Panel1 from 292 to 382
    // in height. Panel3 then starts at 382, Panel2 at 430 and the status bar at 480.
    const Design d;
    const int width = d.width + GrowX;
    const int height = d.height + GrowY;
    const int panel1Height = d.panel1Height(height);
    QTest::newRow("Panel1 takes the extra height")
        << QStringLiteral("Panel1") << QRect(0, 0, width, panel1Height);
    QTest::newRow("HTMLabel6 fills Panel1")
        << QStringLiteral("HTMLabel6")
        << QRect(BevelPixels, BevelPixels, width - 2 * BevelPixels, panel1Height - 2 * BevelPixels);
    QTest::newRow("Panel3 stays above Panel2")
        << QStringLiteral("Panel3") << QRect(0, panel1Height, width, d.panel3Height);
    QTest::newRow("HTMLabel3 fills Panel3")
        << QStringLiteral("HTMLabel3")
        << QRect(BevelPixels, BevelPixels, width - 2 * BevelPixels,
                 d.panel3Height - 2 * BevelPixels);
    QTest::newRow("Panel2 stays above the status bar")
        << QStringLiteral("Panel2")
        << QRect(0, panel1Height + d.panel3Height, width, d.panel2Height);
    QTest::newRow("v fills Panel2") << QStringLiteral("v") << QRect(0, 0, width, d.panel2Height);
    QTest::newRow("status bar on the bottom edge")
        << QStringLiteral("StatusBar") << QRect(0, height - d.statusHeight, width, d.statusHeight);
    // The label widens instead of moving: at a scale of one it leaves 733 - 92 - 630 = 11 on the
    // right, and after growing 883 - 92 - 780 = 11 again.
    QTest::newRow("StatusLabel keeps its distance to the right edge")
        << QStringLiteral("StatusLabel") << QRect(s(92), s(15), s(630) + GrowX, s(16));
    // Everything else keeps its place at the top left.
    QTest::newRow("StartButton stays")
        << QStringLiteral("StartButton") << QRect(s(617), s(8), s(93), s(31));
    QTest::newRow("ProgressBar stays")
        << QStringLiteral("ProgressBar") << QRect(s(98), s(12), s(504), s(26));
    QTest::newRow("SelectInputFileButton stays")
        << QStringLiteral("SelectInputFileButton") << QRect(s(624), s(158), s(86), s(30));
    // The banner keeps its size although HTMLabel6 in the same panel stretches.
    QTest::newRow("HTMLabel2 stays")
        << QStringLiteral("HTMLabel2") << QRect(s(11), s(15), s(711), s(114));
}

void TestGeometry::dockingAfterGrowing()
{
    QFETCH(QString, name);
    QFETCH(QRect, expected);

    const Design d;
    WindowFixture window;
    QVERIFY(window.show());
    window.form.resize(d.width + GrowX, d.height + GrowY);
    QWidget *control = window.control(name);
    QVERIFY(control);
    // Resizing a shown window can take effect only after the window system has answered, so the
    // comparison is retried.
    QTRY_COMPARE(control->geometry(), expected);
}

// The walk starts on StartButton, so each list begins with the control after it and ends with
// StartButton itself, one full round.
void TestGeometry::tabOrder_data()
{
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("all controls enabled")
        << false << QStringList{"OutputFileEdit", "SelectOutputFileButton", "SameCheckBox",
                                "InputFileEdit",  "SelectInputFileButton",  "AdvToolButton2",
                                "StartButton"};
    QTest::newRow("disabled output controls are skipped")
        << true
        << QStringList{"SameCheckBox", "InputFileEdit", "SelectInputFileButton", "AdvToolButton2",
                       "StartButton"};
}

void TestGeometry::tabOrder()
{
    QFETCH(bool, sameFolder);
    QFETCH(QStringList, order);

    WindowFixture window;
    QVERIFY(window.show());
    window.form.activateWindow();
    // Qt reports a focus widget only while one of the program's windows is active, and the key
    // presses below are sent to that widget.
    QVERIFY(QTest::qWaitForWindowActive(&window.form));
    // Panel2 comes first among the panels, so its button has the focus when the window opens.
    QTRY_COMPARE(QApplication::focusWidget(), window.control(QStringLiteral("StartButton")));
    // The box starts checked, which keeps the output controls disabled. One click enables them for
    // the first row.
    if (!sameFolder)
        window.driver.click("SameCheckBox");
    // Focus is set again so that both rows start from the same control, wherever the click has
    // left it.
    window.control(QStringLiteral("StartButton"))->setFocus(Qt::OtherFocusReason);

    QStringList visited;
    // As many presses as expected controls must end the round on StartButton. An extra stop in the
    // chain would shift the names and fail the comparison.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order);

    // Shift+Tab walks the same way back.
    QStringList back;
    // The walk back starts on StartButton, where the forward walk ended. Qt reports Shift+Tab as
    // Key_Backtab, and prepending turns the names back into forward order.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.prepend(QApplication::focusWidget()->objectName());
    }
    // The first press back lands on AdvToolButton2 and the last on StartButton, which is therefore
    // prepended last and stands first. In the five-control row the result is StartButton,
    // SameCheckBox, InputFileEdit, SelectInputFileButton, AdvToolButton2.
    QStringList expectedBack = order;
    expectedBack.move(expectedBack.size() - 1, 0);
    QCOMPARE(back, expectedBack);
}

void TestGeometry::decorationLiesBehindTheControls()
{
    WindowFixture window;
    QVERIFY(window.show());
    const QStringList decoration{"HTMLabel6", "HTMLabel2", "HTMLabel3", "v"};
    for (const char *panelName : {"Panel1", "Panel2", "Panel3"}) {
        QWidget *panel = window.control(QString::fromLatin1(panelName));
        QVERIFY(panel);
        // Only direct children are taken, since their geometry is in the panel's coordinates, the
        // ones childAt expects.
        const auto children = panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            // Hidden children are skipped because childAt never returns them.
            if (decoration.contains(child->objectName()) || child->isHidden())
                continue;
            // A click or a repaint at the control's middle reaches the control, not the labels.
            QWidget *hit = panel->childAt(child->geometry().center());
            // childAt returns the innermost widget, so a part inside the control counts as the
            // control. When nothing is hit, isAncestorOf is false for null and the message says
            // "nothing".
            QVERIFY2(hit == child || child->isAncestorOf(hit),
                     qPrintable(child->objectName() + " lies under " +
                                (hit ? hit->objectName() : QStringLiteral("nothing"))));
        }
    }
    // HTMLabel6 fills Panel1 under the banner, which lies under Panel1's controls.
    QWidget *panel1 = window.control(QStringLiteral("Panel1"));
    // At a scale of one this point is 366, 71 in Panel1. Both labels cover it and the controls
    // placed in Panel1 start lower, at 158, so only the stacking of the two labels decides the
    // hit.
    const QPoint onBanner = window.control(QStringLiteral("HTMLabel2"))->geometry().center();
    QCOMPARE(panel1->childAt(onBanner), window.control(QStringLiteral("HTMLabel2")));
}

void TestGeometry::cleanup()
{
    // Each test's window is a local and is gone by now, even when a check failed and returned
    // early. A top-level widget still listed here has outlived its test.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QTEST_MAIN(TestGeometry)
#include "test_geometry.moc"
