#include "ui/components/tpanel.h"

#include <QPainter>
#include <QResizeEvent>

TPanel::TPanel(QWidget *parent) : QFrame(parent) {}

void TPanel::setBevels(Bevel inner, Bevel outer)
{
    m_inner = inner;
    m_outer = outer;
    const int width = (inner != Bevel::None) + (outer != Bevel::None);
    setContentsMargins(width, width, width, width);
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
    // Outer bevel on the edge, inner bevel one pixel inside it.
    const auto drawBevel = [&painter](QRect r, Bevel bevel) {
        if (bevel == Bevel::None)
            return;
        const QColor light = bevel == Bevel::Raised ? Qt::white : QColor(160, 160, 160);
        const QColor dark = bevel == Bevel::Raised ? QColor(160, 160, 160) : Qt::white;
        painter.setPen(light);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(dark);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    QRect r = rect();
    drawBevel(r, m_outer);
    if (m_outer != Bevel::None)
        r.adjust(1, 1, -1, -1);
    drawBevel(r, m_inner);
}
