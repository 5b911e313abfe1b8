#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// The one-pixel 3D edges of panels and decorative labels.
enum class Bevel { None, Raised, Lowered };

// Draws the outer bevel on the edge of rect and the inner one just inside it.
void drawBevels(QPainter &painter, const QRect &rect, Bevel inner, Bevel outer);

// How many pixels the two bevels take on each side.
int bevelWidth(Bevel inner, Bevel outer);

// A one-pixel frame just inside rect: top and left edges in one colour, bottom and right in the
// other. Filled rather than stroked, so no edge goes missing at fractional scale factors.
void drawEdges(QPainter &painter, const QRect &rect, const QColor &topLeft,
               const QColor &bottomRight);
