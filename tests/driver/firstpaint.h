#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QWidget;

// What a steered program reports on standard output: one line "WORD VALUE", written at once.
void hookReport(const QByteArray &word, const QByteArray &value);

// Watches for the first top-level window to be painted. Reports "shown NS" when that window
// receives its first paint event and "painted NS" on the event loop's next turn, by which the
// whole first frame has been painted and flushed; then hands the window to then. Call it while
// the application object is made (Q_COREAPP_STARTUP_FUNCTION), so that the very first paint is
// seen. The driven program and the benchmarks' bare window both report through this.
void watchFirstPaint(std::function<void(QWidget *window)> then = {});
