#include "ui/components/tadvtoolbutton.h"

TAdvToolButton::TAdvToolButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Keyboard users reach the buttons with Tab like every other control.
    setFocusPolicy(Qt::StrongFocus);
}
