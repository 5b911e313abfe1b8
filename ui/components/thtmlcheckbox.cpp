/*
 * Draws a check box by hand: the box, the tick, the caption and, after keyboard focus, a dotted
 * frame. The box size is the base measure, from which the gap, the tick's thickness, the caption's
 * place and the size hint follow. QCheckBox still keeps the state and handles the clicks that
 * hitButton accepts.
 */
#include "ui/components/thtmlcheckbox.h"

#include "ui/components/bevel.h"
#include "ui/components/focusframe.h"
#include "ui/components/systemcolours.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

THTMLCheckBox::THTMLCheckBox(QWidget *parent) : QCheckBox(parent) {}

void THTMLCheckBox::setBoxSize(int pixels)
{
    // At 7 pixels the well inside the 3-pixel margins is still one pixel wide. The size hint
    // depends on this value, so layouts are told as well.
    m_boxSize = qMax(7, pixels);
    updateGeometry();
    update();
}

int THTMLCheckBox::captionGap() const
{
    // The default box of 13 gives 4.55, rounded to 5; small boxes keep at least 3.
    return qMax(3, qRound(m_boxSize * 0.35));
}

QRect THTMLCheckBox::boxRect() const
{
    return QRect(0, (height() - m_boxSize) / 2, m_boxSize, m_boxSize);
}

QSize THTMLCheckBox::sizeHint() const
{
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    return {m_boxSize + captionGap() + caption.width() + 2, qMax(m_boxSize, caption.height()) + 2};
}

bool THTMLCheckBox::hitButton(const QPoint &pos) const
{
    // The whole control answers a click, box and caption alike.
    return rect().contains(pos);
}

void THTMLCheckBox::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = focusFromKeyboard(event);
    QCheckBox::focusInEvent(event);
}

void THTMLCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect box = boxRect();

    // Two sunken edges around a white well (button-face grey while disabled).
    painter.fillRect(box, isEnabled() ? SystemColours::Window : SystemColours::BtnFace);
    drawEdges(painter, box, SystemColours::BtnShadow, SystemColours::BtnHighlight);
    drawEdges(painter, box.adjusted(1, 1, -1, -1), SystemColours::DkShadow3D,
              SystemColours::Light3D);

    // A partially checked box gets the same tick as a checked one.
    if (checkState() != Qt::Unchecked) {
        const QRectF well = QRectF(box).adjusted(3, 3, -3, -3);
        QPainterPath tick;
        tick.moveTo(well.left(), well.top() + well.height() * 0.5);
        tick.lineTo(well.left() + well.width() * 0.35, well.bottom() - well.height() * 0.15);
        tick.lineTo(well.right(), well.top() + well.height() * 0.1);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke grows with the box: 13 pixels give a width of 2, and boxes under 10 stay at
        // 1.5.
        painter.setPen(QPen(isEnabled() ? SystemColours::WindowText : SystemColours::Gray,
                            qMax(1.5, m_boxSize / 6.5), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(tick);
        // Switched off again so that the focus frame's dots stay sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // QRect::right() is the last column inside the box, hence the 1. With the default size the
    // caption starts at 12 + 1 + 5 = 18.
    const int captionLeft = box.right() + 1 + captionGap();
    const QRect caption(captionLeft, 0, width() - captionLeft, height());
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // Receives the bounds of the text as drawn, so the focus frame hugs the caption and not the
    // whole control.
    QRect drawn;
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text(),
                     &drawn);

    if (hasFocus() && m_keyboardFocus)
        drawFocusFrame(painter, drawn.adjusted(-1, 0, 1, -1));
}
