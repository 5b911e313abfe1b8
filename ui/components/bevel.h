#pragma once

#include <QRect>

class QPainter;

// The one-pixel 3D edges of panels and decorative labels.
enum class TBevel { None, Raised, Lowered };

// Draws the outer bevel on the edge of rect and the inner one just inside it.
void drawBevels(QPainter &painter, const QRect &rect, TBevel inner, TBevel outer);

// How many pixels the two bevels take on each side.
int bevelWidth(TBevel inner, TBevel outer);
