// The window's designed look: colours, fonts, decoration, tab order and icon.

#include "ui/appicon.h"
#include "ui/components/systemcolours.h"
#include "ui/components/tadvprogressbar.h"
#include "ui/components/tadvtoolbutton.h"
#include "ui/components/thtmlabel.h"
#include "ui/components/thtmlcheckbox.h"
#include "ui/components/tpanel.h"
#include "ui/mainunit.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

namespace {
const QString WindowFace = QStringLiteral("MS Sans Serif");
const QString BannerFace = QStringLiteral("Tahoma");
const QString PercentFace = QStringLiteral("Verdana");

// The designed faces are Windows fonts. Where they are missing, the Debian font nearest to each in
// glyph widths stands in: Liberation Sans (Arial's widths, as MS Sans Serif's outline successor
// has them), DejaVu Sans Condensed (Tahoma's widths within about 1%) and DejaVu Sans (Verdana's
// wide proportions).
void installFontStandIns()
{
    QFont::insertSubstitution(WindowFace, QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(BannerFace, QStringLiteral("DejaVu Sans Condensed"));
    QFont::insertSubstitution(PercentFace, QStringLiteral("DejaVu Sans"));
}

const QColor Teal(43, 122, 120);

// The HTML point sizes are CSS points; Qt's <font size> knows only 1 to 7.
const QString ProgressCaption =
    QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;<font color=\"#ffffff\" face=\"Tahoma\" "
                   "style=\"font-size:9pt\">Progress</font>");
// Qt's rich text gives a paragraph holding only a line break two lines and drops a blank that
// starts a line, so the empty first line and the blank are non-breaking spaces.
const QString Banner = QStringLiteral(
    "<p style=\"margin:0\">&nbsp;</p>"
    "<p align=\"center\" style=\"margin:0\"><b><font color=\"#ffffff\" face=\"Tahoma\" "
    "style=\"font-size:18pt\">Vantrel AVI Converter</font></b><br>&nbsp;<font color=\"#ffffff\" "
    "face=\"Tahoma\" style=\"font-size:10pt\">Convert any Video format to AVI XviD</font></p>");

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
    installFontStandIns();
    setPalette(windowPalette(palette()));
    setAutoFillBackground(true);
    setWindowIcon(appIcon());

    setFont(designFont(WindowFace, 14));
    Label4->setFont(designFont(WindowFace, 15, true));
    StartButton->setFont(designFont(WindowFace, 15));
    AdvToolButton2->setFont(designFont(WindowFace, 15, true));
    // The percentage font is given by its cell height, internal leading included.
    QFont percent(PercentFace);
    percent.setPixelSize(100);
    const QFontMetricsF percentMetrics(percent);
    percent.setPixelSize(qMax(1, qRound(scaled(12) * 100 / percentMetrics.height())));
    ProgressBar->setFont(percent);

    HTMLabel6->setGradient(QColor(237, 236, 233), QColor(218, 216, 207));
    HTMLabel6->setVerticallyCentred(true);
    HTMLabel3->setGradient(QColor(224, 222, 216), QColor(216, 213, 205));
    HTMLabel3->setVerticallyCentred(true);
    v->setGradient(Teal, Teal);
    v->setBevels(THTMLabel::Bevel::Raised, THTMLabel::Bevel::Lowered);
    v->setVerticallyCentred(true);
    v->setHtml(ProgressCaption);
    HTMLabel2->setGradient(Teal, Teal);
    HTMLabel2->setBevels(THTMLabel::Bevel::Lowered, THTMLabel::Bevel::None);
    HTMLabel2->setHtml(Banner);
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
