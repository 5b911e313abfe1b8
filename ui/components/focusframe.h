#pragma once

#include <QRect>

class QFocusEvent;
class QPainter;

// Whether the focus came from the keyboard (Tab, Shift+Tab, a mnemonic): only then do the buttons
// and the check box show the dotted focus frame, as the designed controls do.
bool focusFromKeyboard(const QFocusEvent *event);

// The dotted one-pixel frame of a control that has the keyboard's focus.
void drawFocusFrame(QPainter &painter, const QRect &rect);
