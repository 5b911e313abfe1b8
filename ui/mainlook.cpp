// The window's designed look: the places and sizes of its controls, colours, fonts, decoration,
// tab order and icon.

#include "buildconfig.h"

#include "ui/appicon.h"
#include "ui/components/systemcolours.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/components/tadvtoolbutton.h"
#include "ui/components/thtmlabel.h"
#include "ui/components/thtmlcheckbox.h"
#include "ui/components/tpanel.h"
#include "ui/mainunit.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// The designed faces are Windows fonts. Where they are missing, the Debian font nearest to each in
// glyph widths stands in: Liberation Sans (Arial's widths, as MS Sans Serif's outline successor
// has them), DejaVu Sans Condensed (Tahoma's widths within about 1%) and DejaVu Sans (Verdana's
// wide proportions).
struct DesignedFace {
    QString designed;
    QString standIn;
};
const DesignedFace WindowFace{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")};
const DesignedFace BannerFace{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")};
const DesignedFace PercentFace{QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")};

// The stand-in is asked for by its own name rather than through a font substitution: Qt answers a
// name the system lacks by searching fontconfig's fallbacks for it first, once per face and style,
// which cost more at start-up than laying out and painting the whole window.
QString family(const DesignedFace &face, const QStringList &installed)
{
    return installed.contains(face.designed, Qt::CaseInsensitive) ? face.designed : face.standIn;
}

const QColor Teal(43, 122, 120);

// The HTML point sizes are CSS points; Qt's <font size> knows only 1 to 7. The face, %1, is the
// banner's (Tahoma or its stand-in).
const QString ProgressCaption =
    QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;<font color=\"#ffffff\" face=\"%1\" "
                   "style=\"font-size:9pt\">Progress</font>");
// Qt's rich text gives a paragraph holding only a line break two lines and drops a blank that
// starts a line, so the empty first line and the blank are non-breaking spaces.
const QString Banner = QStringLiteral(
    "<p style=\"margin:0\">&nbsp;</p>"
    "<p align=\"center\" style=\"margin:0\"><b><font color=\"#ffffff\" face=\"%1\" "
    "style=\"font-size:18pt\">" VANTREL_PRODUCT_NAME "</font></b><br>&nbsp;<font color=\"#ffffff\" "
    "face=\"%1\" style=\"font-size:10pt\">Convert any Video format to AVI XviD</font></p>");

QPalette windowPalette(QPalette palette)
{
    using namespace SystemColours;
    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } roles[] = {
        {QPalette::Window, BtnFace},        {QPalette::WindowText, WindowText},
        {QPalette::Base, Window},           {QPalette::AlternateBase, BtnFace},
        {QPalette::Text, WindowText},       {QPalette::Button, BtnFace},
        {QPalette::ButtonText, WindowText}, {QPalette::Light, BtnHighlight},
        {QPalette::Midlight, Light3D},      {QPalette::Mid, BtnShadow},
        {QPalette::Dark, BtnShadow},        {QPalette::Shadow, DkShadow3D},
        {QPalette::Highlight, Highlight},   {QPalette::HighlightedText, White},
        {QPalette::PlaceholderText, Gray},
    };
    for (const auto &[role, colour] : roles)
        palette.setColor(role, colour);
    // Disabled labels and edits are greyed, and a disabled edit loses its white well.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Gray);
    palette.setColor(QPalette::Disabled, QPalette::Text, Gray);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Gray);
    palette.setColor(QPalette::Disabled, QPalette::Base, BtnFace);
    return palette;
}
} // namespace

QFont TMainForm::designFont(const QString &face, int characterHeight, bool bold) const
{
    QFont font(face);
    // Font heights are character heights (the em, without internal leading).
    font.setPixelSize(qMax(1, scaled(characterHeight)));
    font.setBold(bold);
    return font;
}

void TMainForm::applyLook()
{
    const QStringList installed = QFontDatabase::families();
    const QString windowFamily = family(WindowFace, installed);
    const QString bannerFamily = family(BannerFace, installed);
    setPalette(windowPalette(palette()));
    setAutoFillBackground(true);
    setWindowIcon(appIcon());

    setFont(designFont(windowFamily, 14));
    Label4->setFont(designFont(windowFamily, 15, true));
    StartButton->setFont(designFont(windowFamily, 15));
    AdvToolButton2->setFont(designFont(windowFamily, 15, true));
    // The percentage font is given by its cell height, internal leading included.
    QFont percent(family(PercentFace, installed));
    percent.setPixelSize(100);
    const QFontMetricsF percentMetrics(percent);
    percent.setPixelSize(qMax(1, qRound(scaled(12) * 100 / percentMetrics.height())));
    ProgressBar->setFont(percent);

    HTMLabel6->setGradient(QColor(237, 236, 233), QColor(218, 216, 207));
    HTMLabel6->setVerticallyCentred(true);
    HTMLabel3->setGradient(QColor(224, 222, 216), QColor(216, 213, 205));
    HTMLabel3->setVerticallyCentred(true);
    v->setGradient(Teal, Teal);
    v->setBevels(Bevel::Raised, Bevel::Lowered);
    v->setVerticallyCentred(true);
    v->setHtml(ProgressCaption.arg(bannerFamily));
    HTMLabel2->setGradient(Teal, Teal);
    HTMLabel2->setBevels(Bevel::Lowered, Bevel::None);
    HTMLabel2->setHtml(Banner.arg(bannerFamily));
    // The decoration lies behind the controls of its panel.
    HTMLabel2->lower();
    HTMLabel6->lower();

    using State = TAdvToolButton::State;
    const auto style = [](TAdvToolButton *button, const QColor(&borders)[3],
                          const TAdvToolButton::Face &hot, const TAdvToolButton::Face &pressed) {
        button->setFace(State::Normal, {SystemColours::White, SystemColours::Silver});
        button->setFace(State::Hot, hot);
        button->setFace(State::Pressed, pressed);
        button->setBorderColor(State::Normal, borders[0]);
        button->setBorderColor(State::Pressed, borders[1]);
        button->setBorderColor(State::Hot, borders[2]);
    };
    const QColor startBorder(3, 56, 147);
    style(StartButton, {startBorder, startBorder, startBorder},
          {SystemColours::White, SystemColours::White},
          {QColor(169, 224, 223), QColor(169, 224, 223)});
    for (TAdvToolButton *browse : {SelectInputFileButton, SelectOutputFileButton})
        style(browse, {SystemColours::Black, SystemColours::Black, SystemColours::Black},
              {QColor(245, 245, 245), QColor(245, 245, 245)},
              {SystemColours::SkyBlue, SystemColours::SkyBlue});
    style(AdvToolButton2, {SystemColours::Gray, QColor(58, 110, 165), SystemColours::Gray},
          {QColor(235, 235, 235), QColor(235, 235, 235)},
          {SystemColours::SkyBlue, SystemColours::SkyBlue});

    SameCheckBox->setBoxSize(scaled(16));

    // These labels size themselves to their captions, as designed; a stand-in font slightly
    // wider than the designed one must not cut the caption off.
    for (QLabel *label : {Label1, LabelOutput, Label4})
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());

    // Panels in the order Panel2, Panel1, Panel3; inside Panel1 the output edit comes first. The
    // buttons, which keyboard users reach as well, follow the edit they serve.
    QWidget *const chain[] = {StartButton,   OutputFileEdit, SelectOutputFileButton,
                              SameCheckBox,  InputFileEdit,  SelectInputFileButton,
                              AdvToolButton2};
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TMainForm::placeControls()
{
    const auto place = [this](QWidget *w, int left, int top, int width, int height) {
        w->setGeometry(scaled(left), scaled(top), scaled(width), scaled(height));
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1, 1);
    layout->addWidget(Panel3);
    layout->addWidget(Panel2);
    layout->addWidget(StatusBar);
    Panel3->setFixedHeight(scaled(48));
    Panel2->setFixedHeight(scaled(50));
    StatusBar->setFixedHeight(scaled(19));

    place(Panel1, 0, 0, 733, 292);
    place(Panel3, 0, 292, 733, 48);
    place(Panel2, 0, 340, 733, 50);

    place(HTMLabel2, 11, 15, 711, 114);
    place(Label1, 43, 164, 70, 16);
    place(InputFileEdit, 128, 161, 484, 24);
    place(SelectInputFileButton, 624, 158, 86, 30);
    place(LabelOutput, 11, 205, 102, 16);
    place(OutputFileEdit, 128, 201, 484, 24);
    place(SelectOutputFileButton, 624, 197, 86, 31);
    place(SameCheckBox, 128, 233, 356, 25);
    place(AdvToolButton2, 624, 239, 86, 39);
    Panel1->fillWith(HTMLabel6);

    place(Label4, 30, 15, 48, 16);
    place(StatusLabel, 92, 15, 630, 16);
    Panel3->fillWith(HTMLabel3);
    Panel3->anchorRight(StatusLabel);

    place(ProgressBar, 98, 12, 504, 26);
    place(StartButton, 617, 8, 93, 31);
    Panel2->fillWith(v);

    const QSize client(scaled(733), scaled(409));
    resize(client);
    setMinimumSize(client);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() -
             QPoint(client.width() / 2, client.height() / 2));
}
