// The window's look on the offscreen platform: its size, the colours of the decoration, the
// progress bar and the buttons, the banner's white texts, the fonts and what screen readers see.

#include "support/designscale.h"
#include "support/fakeencoder.h"
#include "support/scripteddialogs.h"
#include "support/windowfixture.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/components/tadvtoolbutton.h"
#include "ui/mainunit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

// Tests here build a window, grab it as one picture and compare sampled pixels with the colours
// expected there; others ask the controls directly for text, font, role or icon. Single points go
// through colourAt and COMPARE_COLOUR, with gradientAt giving the expected shade of a row, while
// texts go through scanInk, which sorts a region into background, ink and foreign colours. The
// functions ending in _data feed rows to the test of the same name. Windows are local to a test
// function: init moves the pointer away before each run, and cleanup expects no top-level widget
// to be left after it.
Q_DECLARE_METATYPE(TAdvToolButton::State)

namespace {
// Takes a length in design pixels. Bevel and border offsets in the tests are plain pixel counts
// and do not pass through here.
int s(int designPixels)
{
    return designScaled(designPixels);
}

// Teal and White are also the background and ink of the text scans. They lie 212, 133 and 135
// levels apart in red, green and blue, so each channel can tell how much ink a pixel holds.
const QColor Teal(43, 122, 120);
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Silver(192, 192, 192);
const QColor BtnFace(240, 240, 240);
const QColor IdleBar(160, 183, 212);
const QColor JobBar(255, 179, 102);

// Anti-aliasing and gradient dithering move a channel by a step or two at most.
constexpr int Tolerance = 3;

// The colour at a logical point of a control, read from a picture of the whole window.
QColor colourAt(const QImage &picture, const QWidget *control, QPoint local)
{
    // The picture shows the whole window, so the control's own coordinates are first moved to the
    // window's. The point has to lie inside the picture.
    const QPoint logical = control->mapTo(control->window(), local);
    const qreal ratio = picture.devicePixelRatio();
    // Half the ratio is added to hit the middle of the logical pixel. At ratio 2, logical column
    // 10 covers device columns 20 and 21 and reads 21; at ratio 1 the half is cut off again and
    // column 10 reads 10.
    return picture.pixelColor(int(logical.x() * ratio + ratio / 2),
                              int(logical.y() * ratio + ratio / 2));
}

// Blends each channel in a straight line: t = 0 gives from, t = 1 gives to. t is not clamped, so
// callers keep it between the two.
QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

// The colour of a vertical gradient over the whole height at the middle of pixel row y.
QColor gradientAt(const QColor &from, const QColor &to, int y, int height)
{
    // The half measures at the centre of the row, so neither end colour is reached exactly: with a
    // height of 10, row 0 lies at 0.05 and row 9 at 0.95.
    return mix(from, to, (y + 0.5) / height);
}

// Each channel must be close by itself, and alpha is ignored. With the default tolerance a red of
// 46 passes for teal's 43, and 47 does not.
bool near(const QColor &actual, const QColor &expected, int tolerance = Tolerance)
{
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// where is filled in first, so it must hold no place marker of its own: a leftover %2 would be
// replaced along with the one in the template.
QByteArray describe(const QColor &actual, const QColor &expected, const QString &where)
{
    return QStringLiteral("%1: got rgb(%2, %3, %4), expected rgb(%5, %6, %7)")
        .arg(where)
        .arg(actual.red())
        .arg(actual.green())
        .arg(actual.blue())
        .arg(expected.red())
        .arg(expected.green())
        .arg(expected.blue())
        .toUtf8();
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a failure
// has to leave the test itself. The arguments appear twice in the expansion, so an expression
// passed here may be evaluated more than once.
#define COMPARE_COLOUR(actual, expected, where)                                                    \
    QVERIFY2(near(actual, expected), describe(actual, expected, where).constData())

// How far along the line from background to ink a colour lies, or -1 when it is off that line
// (a third colour has crept in).
double shareOfInk(const QColor &colour, const QColor &background, const QColor &ink)
{
    double share = -1;
    const int channels[3][3] = {{colour.red(), background.red(), ink.red()},
                                {colour.green(), background.green(), ink.green()},
                                {colour.blue(), background.blue(), ink.blue()}};
    // Each channel gives its own estimate of the share. Channels in which background and ink are
    // equal would divide by zero and have no say.
    for (const auto &[c, b, i] : channels) {
        if (i == b)
            continue;
        // The first estimate is the yardstick and later ones must agree with it. The difference is
        // turned back into colour levels, of which 5 are allowed. From teal to white, (149, 188,
        // 188) gives about 0.5 in every channel and passes; (255, 122, 120) gives 1 in red but 0
        // in green, 133 levels apart, and is off the line.
        const double t = double(c - b) / (i - b);
        if (share < 0)
            share = t;
        else if (qAbs(t - share) * qAbs(i - b) > Tolerance + 2)
            return -1;
    }
    return share < -0.05 || share > 1.05 ? -1 : share;
}

// Windows blends text with its background in linear light, each channel on its own: the shades
// between ink and background lie between the two in every channel but off the straight line.
bool textBlendsByChannel()
{
    return QSysInfo::productType() == u"windows";
}

// How far from background to ink a colour lies, as the mean over the channels, or -1 when a
// channel is outside the two (a third colour has crept in).
double shareOfInkByChannel(const QColor &colour, const QColor &background, const QColor &ink)
{
    double sum = 0;
    int counted = 0;
    const int channels[3][3] = {{colour.red(), background.red(), ink.red()},
                                {colour.green(), background.green(), ink.green()},
                                {colour.blue(), background.blue(), ink.blue()}};
    for (const auto &[c, b, i] : channels) {
        // With a span of 3 levels or fewer, one level of rounding would already shift the share by
        // a third or more, so such a channel is left out.
        if (qAbs(i - b) <= Tolerance)
            continue;
        // Channels need not agree here, only stay within range. From teal to white, (149, 202,
        // 188) gives 0.50, 0.60 and 0.50, a mean of about 0.53, whereas shareOfInk rejects it
        // because green is some 13 levels off.
        const double t = double(c - b) / (i - b);
        if (t < -0.05 || t > 1.05)
            return -1;
        sum += t;
        ++counted;
    }
    // Nothing counted means that ink and background are nearly the same colour, so no share can be
    // told.
    return counted ? sum / counted : -1;
}

// Rows of a region that hold ink, gathered into runs of consecutive rows.
struct InkRun {
    // Both rows are inclusive, so a run of a single row has height 1. All coordinates are those of
    // the control that was scanned.
    int top = 0;
    int bottom = 0;
    // Start values that the first ink pixel replaces through qMin and qMax. A new run is given
    // only its rows and relies on these defaults.
    int left = INT_MAX;
    int right = -1;
    int height() const { return bottom - top + 1; }
    double centreX() const { return (left + right) / 2.0; }
};

// The result of scanInk, with the runs in order from top to bottom. firstForeign and
// firstForeignAt mean something only when foreignColour is set.
struct InkScan {
    QList<InkRun> runs;
    bool foreignColour = false;
    QColor firstForeign;
    QPoint firstForeignAt;
    // Set when at least one pixel has the ink colour itself. Text drawn in a paler shade between
    // background and ink would still form runs, but would leave this false.
    bool fullInk = false;
    // What a failure says: the first colour out of place, and where.
    QString foreignText(const char *what) const
    {
        // The wording names teal and white, so it fits only scans made with those two colours.
        return QStringLiteral("%1 shows a colour other than teal and white: %2 at (%3, %4)")
            .arg(QLatin1StringView(what), firstForeign.name())
            .arg(firstForeignAt.x())
            .arg(firstForeignAt.y());
    }
};

// Walks the region row by row and takes each pixel as background, ink or foreign. A run ends at
// the first row without ink: ink in rows 20 to 30 and 36 to 44 gives two runs, one for each line
// of text.
InkScan scanInk(const QImage &picture, const QWidget *control, const QRect &region,
                const QColor &background, const QColor &ink)
{
    InkScan scan;
    bool inRun = false;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        bool rowHasInk = false;
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor colour = colourAt(picture, control, {x, y});
            double share = shareOfInk(colour, background, ink);
            // The looser measure is asked only where the platform blends by channel and the strict
            // one has failed, so elsewhere a colour off the line stays foreign.
            if (share < 0 && textBlendsByChannel())
                share = shareOfInkByChannel(colour, background, ink);
            if (share < 0) {
                // Only the first foreign pixel is kept for the message. The scan goes on, and
                // foreign pixels count neither as ink nor as background.
                if (!scan.foreignColour) {
                    scan.firstForeign = colour;
                    scan.firstForeignAt = {x, y};
                }
                scan.foreignColour = true;
                continue;
            }
            // Pixels with less than half ink are the pale edges of glyphs. Leaving them out keeps
            // the measured heights and centres close to the solid strokes.
            if (share < 0.5)
                continue;
            scan.fullInk = scan.fullInk || near(colour, ink);
            // inRun tells of the row above and rowHasInk of this row so far. Both must be false,
            // or every ink pixel of a run's first row would open another run.
            if (!rowHasInk && !inRun)
                scan.runs.append({y, y});
            rowHasInk = true;
            // Taken after the append, which may move the list's storage. The list cannot be empty
            // here: either a run was just added or one goes on from the row above.
            InkRun &run = scan.runs.last();
            run.bottom = y;
            run.left = qMin(run.left, x);
            run.right = qMax(run.right, x);
        }
        inRun = rowHasInk;
    }
    return scan;
}
} // namespace

// Qt Test calls the private slots as tests in the order declared, except for the specially named
// ones: initTestCase runs once at the start, init and cleanup around each data row, and a _data
// slot before the test it feeds.
class TestLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grabbedWindowHasTheScaledClientSize();
    void gradientLabels_data();
    void gradientLabels();
    void bannerTextsAreWhiteAndCentred();
    void progressCaptionIsWhite();
    void statusBarHasTheButtonFaceColour();
    void progressBarIdle();
    void progressBarTurnsOrangeWhenAJobStarts();
    void percentageIsRounded_data();
    void percentageIsRounded();
    void percentageIsPrintedInTheMiddle();
    void buttonFaces_data();
    void buttonFaces();
    void fonts_data();
    void fonts();
    void accessibleNamesAndRoles_data();
    void accessibleNamesAndRoles();
    void windowIcon();
    void init();
    void cleanup();
};

// If this check fails, Qt Test does not run the test functions at all.
void TestLook::initTestCase()
{
    // Sampled pixels are logical pixels; with a fractional device pixel ratio a one-pixel border
    // lands on either of two device pixels.
    QVERIFY2(qApp->devicePixelRatio() == 1.0,
             "run with QT_FONT_DPI=96, as CTest does, for one device pixel per logical pixel");
}

void TestLook::grabbedWindowHasTheScaledClientSize()
{
    WindowFixture window;
    QVERIFY(window.show());
    const QImage picture = window.picture();
    // Width and height are scaled separately and compared in logical pixels.
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(s(733), s(409)));
}

void TestLook::gradientLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("x"); // a column of the label that no control covers
    // Rows at the top and at the bottom that the bevel takes up; the samples stay clear of them.
    QTest::addColumn<int>("bevels");
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");

    // Where both end colours are the same, as in the teal rows below, gradientAt returns that
    // colour for every row, so one test serves flat and shaded labels.
    QTest::newRow("HTMLabel6") << QStringLiteral("HTMLabel6") << s(3) << 0 << QColor(237, 236, 233)
                               << QColor(218, 216, 207);
    QTest::newRow("HTMLabel3") << QStringLiteral("HTMLabel3") << s(10) << 0 << QColor(224, 222, 216)
                               << QColor(216, 213, 205);
    // Between the "Progress" caption and the bar.
    QTest::newRow("v") << QStringLiteral("v") << s(94) << 2 << Teal << Teal;
    QTest::newRow("HTMLabel2") << QStringLiteral("HTMLabel2") << s(5) << 1 << Teal << Teal;
}

void TestLook::gradientLabels()
{
    QFETCH(QString, name);
    QFETCH(int, x);
    QFETCH(int, bevels);
    QFETCH(QColor, from);
    QFETCH(QColor, to);

    WindowFixture window;
    QVERIFY(window.show());
    const QImage picture = window.picture();
    const QWidget *label = window.control(name);
    QVERIFY(label);
    const int height = label->height();
    // The first and last rows inside the bevel and the middle one: for a height of 40 and two
    // bevel rows these are 2, 20 and 37. The expected gradient still spans the whole height, bevel
    // included.
    for (int y : {bevels, height / 2, height - 1 - bevels}) {
        COMPARE_COLOUR(colourAt(picture, label, {x, y}), gradientAt(from, to, y, height),
                       QStringLiteral("%1 at (%2, %3)").arg(name).arg(x).arg(y));
    }
}

void TestLook::bannerTextsAreWhiteAndCentred()
{
    WindowFixture window;
    QVERIFY(window.show());
    const QImage picture = window.picture();
    const QWidget *banner = window.control(QStringLiteral("HTMLabel2"));
    // Leaves out the one-pixel bevel, whose shades would count as foreign colours.
    const QRect inside = banner->rect().adjusted(1, 1, -1, -1);
    const InkScan scan = scanInk(picture, banner, inside, Teal, White);

    // Checked before the runs, because foreign pixels are left out of them and would distort the
    // measurements below.
    QVERIFY2(!scan.foreignColour, qPrintable(scan.foreignText("the banner")));
    QVERIFY(scan.fullInk);
    // The title and, below it, the smaller subtitle.
    QCOMPARE(scan.runs.size(), 2);
    // The size check above has already left the test unless there are exactly two runs, so both
    // indexes exist.
    const InkRun &title = scan.runs[0];
    const InkRun &subtitle = scan.runs[1];
    // The title has capitals only, the subtitle ascenders and descenders too.
    QVERIFY2(title.height() > subtitle.height() * 1.15,
             qPrintable(QStringLiteral("title %1 px high, subtitle %2 px")
                            .arg(title.height())
                            .arg(subtitle.height())));
    // One empty line in the window's font comes first.
    const int line = window.form.fontMetrics().height();
    // Rows count from the banner's upper edge. With a line height of 16, the title may begin at
    // rows 16 to 31.
    QVERIFY2(title.top >= line && title.top < 2 * line,
             qPrintable(QStringLiteral("title begins at row %1").arg(title.top)));
    // Both lines are centred on the banner.
    const double middle = (banner->width() - 1) / 2.0;
    // Columns run from 0 to width - 1, so a banner 401 pixels wide has its middle at 200, and
    // centres from 197 to 203 pass. The slack takes up the uneven space beside the outer letters.
    QVERIFY2(qAbs(title.centreX() - middle) <= 3, qPrintable(QString::number(title.centreX())));
    QVERIFY2(qAbs(subtitle.centreX() - middle) <= 3,
             qPrintable(QString::number(subtitle.centreX())));
}

void TestLook::progressCaptionIsWhite()
{
    WindowFixture window;
    QVERIFY(window.show());
    const QImage picture = window.picture();
    const QWidget *label = window.control(QStringLiteral("v"));
    const QWidget *bar = window.control(QStringLiteral("ProgressBar"));
    // Reaches from column 2 to the last column before the bar, and leaves out two bevel rows at
    // the top and bottom. The bar's x counts from its parent, so this relies on the label being
    // that parent.
    const QRect left(2, 2, bar->x() - 2, label->height() - 4);
    const InkScan scan = scanInk(picture, label, left, Teal, White);

    QVERIFY2(!scan.foreignColour, qPrintable(scan.foreignText("the caption")));
    QVERIFY(scan.fullInk);
    // A single run means one line of text with no empty row through it, and makes first() below
    // valid.
    QCOMPARE(scan.runs.size(), 1);
    const InkRun &caption = scan.runs.first();
    // Four non-breaking spaces come before the word; the word sits in the middle of the height.
    QVERIFY2(caption.left >= 4 * window.form.fontMetrics().horizontalAdvance(QChar(0xa0)),
             qPrintable(QString::number(caption.left)));
    QVERIFY2(qAbs((caption.top + caption.bottom) / 2.0 - label->height() / 2.0) <= 3,
             qPrintable(QStringLiteral("rows %1 to %2").arg(caption.top).arg(caption.bottom)));
}

void TestLook::statusBarHasTheButtonFaceColour()
{
    WindowFixture window;
    QVERIFY(window.show());
    const QImage picture = window.picture();
    const QWidget *panel = window.control(QStringLiteral("StatusPanel2"));
    // Behind the end of the panel's text.
    const QPoint point(panel->width() - s(20), panel->height() / 2);
    COMPARE_COLOUR(colourAt(picture, panel, point), BtnFace, QStringLiteral("status bar"));
}

void TestLook::progressBarIdle()
{
    WindowFixture window;
    QVERIFY(window.show());
    auto *bar = window.driver.progressBar();
    // Half full, the fill ends at the middle of the bar. The samples at one eighth and seven
    // eighths lie far from that edge and from the percentage text.
    bar->setMax(100);
    bar->setPosition(50);
    const QImage picture = window.picture();
    const int middle = bar->height() / 2;
    COMPARE_COLOUR(colourAt(picture, bar, {bar->width() / 8, middle}), IdleBar,
                   QStringLiteral("filled part"));
    COMPARE_COLOUR(colourAt(picture, bar, {bar->width() * 7 / 8, middle}), White,
                   QStringLiteral("unfilled part"));
    COMPARE_COLOUR(colourAt(picture, bar, {0, middle}), Black, QStringLiteral("left border"));
    COMPARE_COLOUR(colourAt(picture, bar, {bar->width() / 2, 0}), Black,
                   QStringLiteral("top border"));
    // The corners are rounded off: the label behind shows through.
    COMPARE_COLOUR(colourAt(picture, bar, {0, 0}), Teal, QStringLiteral("top left corner"));
}

void TestLook::progressBarTurnsOrangeWhenAJobStarts()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString input = folder.filePath(QStringLiteral("clip.mp4"));
    // The job does nothing but sleep for three seconds, which leaves time to sample the bar while
    // it runs.
    TestSupport::writeFakeScript(input, {QStringLiteral("sleep 3000")});

    WindowFixture window;
    QVERIFY(window.show());
    window.driver.setPaths(input, folder.filePath(QStringLiteral("clip.avi")));
    window.driver.click("StartButton");
    QCOMPARE(window.driver.startButton()->text(), QStringLiteral("Stop"));

    auto *bar = window.driver.progressBar();
    // The test sets the position itself. At 40 of 100, the sampled column at one eighth of the
    // width lies well inside the fill.
    bar->setMax(100);
    bar->setPosition(40);
    const QPoint filled(bar->width() / 8, bar->height() / 2);
    COMPARE_COLOUR(colourAt(window.picture(), bar, filled), JobBar,
                   QStringLiteral("filled part while the job runs"));

    // The same button now stops the job. The last comparison reads the same point, so it also
    // needs the bar to stay filled there and keep its job colour once the job has ended.
    window.driver.click("StartButton");
    QVERIFY(window.driver.waitJobEnded(10000));
    COMPARE_COLOUR(colourAt(window.picture(), bar, filled), JobBar,
                   QStringLiteral("filled part after the job"));
}

void TestLook::percentageIsRounded_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");

    QTest::newRow("two thirds round up") << 3 << 2 << QStringLiteral("67%");
    QTest::newRow("a third rounds down") << 3 << 1 << QStringLiteral("33%");
    // 199 of 250 is 79.6 percent, so cutting off the fraction would give 79%.
    QTest::newRow("199 of 250 rounds up") << 250 << 199 << QStringLiteral("80%");
    QTest::newRow("nothing yet") << 125 << 0 << QStringLiteral("0%");
    QTest::newRow("done") << 125 << 125 << QStringLiteral("100%");
    // The watch sets the maximum before any position; a zero maximum divides by nothing.
    QTest::newRow("zero maximum") << 0 << 0 << QStringLiteral("0%");
}

void TestLook::percentageIsRounded()
{
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(QString, text);

    // The bar needs no window here: its text is read without being shown.
    TAdvProgressBar bar;
    bar.setMax(maximum);
    bar.setPosition(position);
    QCOMPARE(bar.text(), text);
}

void TestLook::percentageIsPrintedInTheMiddle()
{
    WindowFixture window;
    QVERIFY(window.show());
    auto *bar = window.driver.progressBar();
    const auto darkPixels = [&](const QRect &region) {
        // A new picture for each call, so that a change made to the bar in between is seen.
        const QImage picture = window.picture();
        int count = 0;
        // Dark means a grey value below 128. The idle fill has a grey value of about 179 and the
        // unfilled part 255, so neither is counted.
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                count += qGray(colourAt(picture, bar, {x, y}).rgb()) < 128;
        return count;
    };
    // The black border would count as dark, so a rim of two pixels is left out.
    const QRect inside = bar->rect().adjusted(2, 2, -2, -2);
    const QRect middle(bar->width() / 2 - s(25), 2, 2 * s(25), bar->height() - 4);
    // Without this check, a bar with no text at all would pass the next comparison with zero on
    // both sides.
    QVERIFY(darkPixels(middle) > 0);
    // Equal counts mean that no dark pixel lies outside the middle band, which is 50 design pixels
    // wide.
    QCOMPARE(darkPixels(inside), darkPixels(middle));

    // With the text hidden nothing dark may remain, which shows that the pixels counted before
    // belonged to the text.
    bar->setTextVisible(false);
    QCOMPARE(darkPixels(inside), 0);
}

void TestLook::buttonFaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<TAdvToolButton::State>("state");
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");
    QTest::addColumn<QColor>("border");

    using State = TAdvToolButton::State;
    const State normal = State::Normal;
    const State hot = State::Hot;
    const State pressed = State::Pressed;
    const QColor startBorder(3, 56, 147);
    const QColor startPressed(169, 224, 223);
    const QColor skyBlue(166, 202, 240);
    const QColor grey(128, 128, 128);

    // Only the normal state has a gradient; hot and pressed faces are flat, given as two equal
    // colours. The border stays the same in all states except for the pressed Update button.
    QTest::newRow("Start") << "StartButton" << normal << White << Silver << startBorder;
    QTest::newRow("Start hot") << "StartButton" << hot << White << White << startBorder;
    QTest::newRow("Start pressed")
        << "StartButton" << pressed << startPressed << startPressed << startBorder;
    QTest::newRow("Browse") << "SelectInputFileButton" << normal << White << Silver << Black;
    QTest::newRow("Browse hot") << "SelectInputFileButton" << hot << QColor(245, 245, 245)
                                << QColor(245, 245, 245) << Black;
    QTest::newRow("Browse pressed")
        << "SelectInputFileButton" << pressed << skyBlue << skyBlue << Black;
    QTest::newRow("Update") << "AdvToolButton2" << normal << White << Silver << grey;
    QTest::newRow("Update hot") << "AdvToolButton2" << hot << QColor(235, 235, 235)
                                << QColor(235, 235, 235) << grey;
    QTest::newRow("Update pressed")
        << "AdvToolButton2" << pressed << skyBlue << skyBlue << QColor(58, 110, 165);
}

void TestLook::buttonFaces()
{
    QFETCH(QString, name);
    QFETCH(TAdvToolButton::State, state);
    QFETCH(QColor, from);
    QFETCH(QColor, to);
    QFETCH(QColor, border);

    WindowFixture window;
    QVERIFY(window.show());
    // The cast gives null both for a missing control and for one of another class, and the next
    // check catches either.
    auto *button = qobject_cast<TAdvToolButton *>(window.control(name));
    QVERIFY(button);
    // Relies on init having moved the pointer away; a button already under it could not show its
    // normal state.
    QVERIFY(!button->underMouse());
    if (state == TAdvToolButton::State::Hot) {
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->underMouse());
    } else if (state == TAdvToolButton::State::Pressed) {
        // Puts the button down without a click, so whatever it starts is not set off.
        button->setDown(true);
    }
    // Confirms the state before the picture is taken, so that a wrong colour below is not merely a
    // wrong state.
    QCOMPARE(button->state(), state);

    const QImage picture = window.picture();
    const int height = button->height();
    COMPARE_COLOUR(colourAt(picture, button, {0, height / 2}), border, QStringLiteral("border"));
    // Beside the caption, near the top and the bottom of the face.
    for (int y : {2, height - 3}) {
        // Rows near the ends tell a gradient from a flat face. With a height of 25, rows 2 and 22
        // lie at 0.1 and 0.9, so white to silver should read about 249 and 198.
        COMPARE_COLOUR(colourAt(picture, button, {2, y}), gradientAt(from, to, y, height),
                       QStringLiteral("face at row %1").arg(y));
    }
}

void TestLook::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("faces"); // the designed face, then the one standing in
    // In design pixels; the test scales it before comparing.
    QTest::addColumn<int>("characterHeight");
    QTest::addColumn<bool>("bold");

    const QStringList window{"MS Sans Serif", "Liberation Sans"};
    QTest::newRow("Label1") << "Label1" << window << 14 << false;
    QTest::newRow("InputFileEdit") << "InputFileEdit" << window << 14 << false;
    QTest::newRow("SameCheckBox") << "SameCheckBox" << window << 14 << false;
    QTest::newRow("StatusLabel") << "StatusLabel" << window << 14 << false;
    QTest::newRow("status bar") << "StatusPanel2" << window << 14 << false;
    QTest::newRow("Browse") << "SelectInputFileButton" << window << 14 << false;
    QTest::newRow("Label4") << "Label4" << window << 15 << true;
    QTest::newRow("StartButton") << "StartButton" << window << 15 << false;
    QTest::newRow("AdvToolButton2") << "AdvToolButton2" << window << 15 << true;
}

void TestLook::fonts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, faces);
    QFETCH(int, characterHeight);
    QFETCH(bool, bold);

    WindowFixture window;
    QVERIFY(window.show());
    const QWidget *control = window.control(name);
    QVERIFY(control);
    // QFontInfo tells which font is really used, not which one was asked for, so either face in
    // the list may turn up.
    const QFontInfo info(control->font());
    QVERIFY2(faces.contains(info.family()), qPrintable(info.family()));
    QCOMPARE(info.pixelSize(), s(characterHeight));
    QCOMPARE(info.bold(), bold);
}

void TestLook::accessibleNamesAndRoles_data()
{
    QTest::addColumn<QString>("name");
    // Kept as a plain int, so the role enum needs no registration as a column type.
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("accessibleName");

    QTest::newRow("input edit named by its label")
        << "InputFileEdit" << int(QAccessible::EditableText) << "Input Video:";
    QTest::newRow("output edit named by its label")
        << "OutputFileEdit" << int(QAccessible::EditableText) << "Output AVI video:";
    QTest::newRow("Start") << "StartButton" << int(QAccessible::Button) << "Start";
    QTest::newRow("Browse") << "SelectInputFileButton" << int(QAccessible::Button) << "Browse";
    QTest::newRow("Update") << "AdvToolButton2" << int(QAccessible::Button) << "Update";
    QTest::newRow("check box") << "SameCheckBox" << int(QAccessible::CheckBox)
                               << "Save output AVI file into the same folder";
    // An empty name means that the test checks only the role.
    QTest::newRow("progress bar") << "ProgressBar" << int(QAccessible::ProgressBar) << "";
}

void TestLook::accessibleNamesAndRoles()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);

    WindowFixture window;
    QVERIFY(window.show());
    QWidget *control = window.control(name);
    QVERIFY(control);
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    if (!accessibleName.isEmpty())
        QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
}

void TestLook::windowIcon()
{
    WindowFixture window;
    // The icon can be read without showing the window.
    const QIcon icon = window.form.windowIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage drawn = icon.pixmap(QSize(size, size)).toImage();
        // An icon does not enlarge its pictures, so a missing size would come back smaller and
        // fail here.
        QCOMPARE(drawn.size(), QSize(size, size));
        // The icon is decoded only when asked for; what it gives are the compiled-in pictures.
        const QImage file(
            QStringLiteral(":/icons/hicolor/%1x%1/apps/com.vantrel.AviConverter.png").arg(size));
        // Both sides are brought to one format, so that the comparison is about pixels and not
        // about how each image is stored.
        QCOMPARE(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Matches the seven sizes in the loop above; a size added to the icon has to be added in both
    // places.
    QCOMPARE(icon.availableSizes().size(), 7);
}

void TestLook::init()
{
    // The pointer starts off the window, away from every button.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().topLeft());
}

// Runs after each data row, when the test's local fixture is already destroyed. A window or dialog
// left open fails here instead of disturbing the next test.
void TestLook::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Creates the application object before the tests run, which initTestCase and every widget depend
// on.
QTEST_MAIN(TestLook)
#include "test_look.moc"
