#pragma once

#include "conversion/encoderrun.h"

#include <QWidget>

namespace TestSupport {

// The window's control of that object name; a missing one ends the test program, since every
// test after it would only report the same.
template <typename T = QWidget> T *control(const QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// The window's encoder run, which has no control of its own.
inline EncoderRun *encoderRun(const QWidget &window)
{
    return window.findChild<EncoderRun *>();
}

} // namespace TestSupport
