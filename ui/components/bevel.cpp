/*
 * Paints one-pixel 3D edges. drawBevels handles the outer ring first, then the inner one; each
 * ring chooses which side is light and passes its two colours to drawEdges, which knows nothing of
 * bevel kinds.
 */
#include "ui/components/bevel.h"

#include "ui/components/systemcolours.h"

#include <QPainter>

namespace {
void drawBevel(QPainter &painter, const QRect &r, Bevel bevel)
{
    if (bevel == Bevel::None)
        return;
    const QColor light = SystemColours::BtnHighlight;
    const QColor dark = SystemColours::BtnShadow;
    if (bevel == Bevel::Raised)
        drawEdges(painter, r, light, dark);
    else
        drawEdges(painter, r, dark, light);
}
} // namespace

void drawEdges(QPainter &painter, const QRect &rect, const QColor &topLeft,
               const QColor &bottomRight)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
    // Starting one pixel in leaves the bottom-left corner to the left edge; the right edge
    // likewise spares the top-right corner.
    painter.fillRect(QRect(rect.left() + 1, rect.bottom(), rect.width() - 1, 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top() + 1, 1, rect.height() - 1), bottomRight);
}

void drawBevels(QPainter &painter, const QRect &rect, Bevel inner, Bevel outer)
{
    QRect r = rect;
    drawBevel(painter, r, outer);
    if (outer != Bevel::None)
        r.adjust(1, 1, -1, -1);
    drawBevel(painter, r, inner);
}

int bevelWidth(Bevel inner, Bevel outer)
{
    // Each comparison counts as 0 or 1, so Raised with None gives 1.
    return (inner != Bevel::None) + (outer != Bevel::None);
}
