#include "ui/components/bevel.h"

#include "ui/components/systemcolours.h"

#include <QPainter>

namespace {
void drawBevel(QPainter &painter, const QRect &r, TBevel bevel)
{
    if (bevel == TBevel::None)
        return;
    const QColor light = SystemColours::BtnHighlight;
    const QColor dark = SystemColours::BtnShadow;
    painter.setPen(bevel == TBevel::Raised ? light : dark);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bevel == TBevel::Raised ? dark : light);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}
} // namespace

void drawBevels(QPainter &painter, const QRect &rect, TBevel inner, TBevel outer)
{
    QRect r = rect;
    drawBevel(painter, r, outer);
    if (outer != TBevel::None)
        r.adjust(1, 1, -1, -1);
    drawBevel(painter, r, inner);
}

int bevelWidth(TBevel inner, TBevel outer)
{
    return (inner != TBevel::None) + (outer != TBevel::None);
}
