/*
 * Reports a program's first window paint through an event filter on the application object, which
 * sees each event before its receiver does. The filter serves one window, then removes and deletes
 * itself.
 */
#include "driver/firstpaint.h"

#include "support/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(std::function<void(QWidget *)> then, QObject *parent)
        : QObject(parent), m_then(std::move(then))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        hookReport("shown", QByteArray::number(TestSupport::monotonicNs()));
        // Tied to qApp and capturing nothing, so it still fires after this watch is deleted.
        QTimer::singleShot(
            0, qApp, [] { hookReport("painted", QByteArray::number(TestSupport::monotonicNs())); });
        qApp->removeEventFilter(this);
        // The window has not yet handled its paint event here, and "painted" follows only once the
        // event loop runs again.
        if (m_then)
            m_then(widget);
        // Not a plain delete, as the watch is still inside its own eventFilter.
        deleteLater();
        return false;
    }

private:
    std::function<void(QWidget *)> m_then;
};
} // namespace

void hookReport(const QByteArray &word, const QByteArray &value)
{
    std::fprintf(stdout, "%s %s\n", word.constData(), value.constData());
    std::fflush(stdout);
}

void watchFirstPaint(std::function<void(QWidget *window)> then)
{
    qApp->installEventFilter(new FirstPaintWatch(std::move(then), qApp));
}
