#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

// The window's design is in pixels at 120 dpi; tests work out the expected pixels at the screen's
// logical dpi by the same rule the window follows, rounded to the nearest pixel.
inline int designScaled(int designPixels)
{
    return qRound(designPixels * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 120.0);
}
