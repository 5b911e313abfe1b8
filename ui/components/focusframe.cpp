/*
 * Decides when a focus frame is due and draws it.
 */
#include "ui/components/focusframe.h"

#include "ui/components/systemcolours.h"

#include <QFocusEvent>
#include <QPainter>

bool focusFromKeyboard(const QFocusEvent *event)
{
    return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
           event->reason() == Qt::ShortcutFocusReason;
}

void drawFocusFrame(QPainter &painter, const QRect &rect)
{
    QPen dotted(SystemColours::WindowText, 1, Qt::DotLine);
    dotted.setCosmetic(true);
    painter.setPen(dotted);
    // The outline reaches one pixel past rect at the right and bottom, so callers shrink it.
    painter.drawRect(rect);
}
