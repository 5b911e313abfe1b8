#include "ui/components/tstatusbar.h"

#include "ui/components/systemcolours.h"

#include <QLabel>
#include <QPainter>

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent) {}

void TStatusBar::addPanel(QLabel *panel)
{
    // Placed by hand rather than by QStatusBar's layout, which keeps a strip above its items
    // that a bar of the designed height has no room for.
    panel->setParent(this);
    panel->setContentsMargins(2, 0, 2, 0);
    m_panels.append(panel);
    placePanels();
    panel->show();
}

void TStatusBar::placePanels()
{
    int left = 0;
    for (QLabel *panel : std::as_const(m_panels)) {
        panel->setGeometry(left, 0, panel->width(), height());
        left += panel->width();
    }
}

void TStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    placePanels();
}

void TStatusBar::paintEvent(QPaintEvent *event)
{
    QStatusBar::paintEvent(event);
    QPainter painter(this);
    // An etched line closes each panel on its right.
    for (const QLabel *panel : std::as_const(m_panels)) {
        const int x = panel->geometry().right() - 1;
        painter.fillRect(QRect(x, 2, 1, height() - 4), SystemColours::BtnShadow);
        painter.fillRect(QRect(x + 1, 2, 1, height() - 4), SystemColours::BtnHighlight);
    }
}
