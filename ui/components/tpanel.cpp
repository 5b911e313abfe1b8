/*
 * Places a fill child and right-anchored children by hand on each resize, then paints the bevels
 * over the frame. Bevel widths become the contents margins, which bound the fill child alone.
 */
#include "ui/components/tpanel.h"

#include <QPainter>
#include <QResizeEvent>

TPanel::TPanel(QWidget *parent) : QFrame(parent) {}

void TPanel::setBevels(Bevel inner, Bevel outer)
{
    m_inner = inner;
    m_outer = outer;
    const int width = bevelWidth(inner, outer);
    setContentsMargins(width, width, width, width);
    // New margins bring no resize event, so the fill child is refitted here.
    if (m_fill)
        m_fill->setGeometry(contentsRect());
    update();
}

void TPanel::fillWith(QWidget *child)
{
    m_fill = child;
    child->setGeometry(contentsRect());
    child->lower();
}

void TPanel::anchorRight(QWidget *child)
{
    // Measured once, so both need their designed geometry by now: width 200 and right 189 give a
    // gap of 10, and at width 300 the right edge moves to 289.
    m_anchors.append({child, width() - child->geometry().right() - 1});
}

void TPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_fill)
        m_fill->setGeometry(contentsRect());
    for (const Anchor &anchor : std::as_const(m_anchors)) {
        QRect geometry = anchor.child->geometry();
        geometry.setRight(width() - anchor.rightGap - 1);
        anchor.child->setGeometry(geometry);
    }
}

void TPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    drawBevels(painter, rect(), m_inner, m_outer);
}
