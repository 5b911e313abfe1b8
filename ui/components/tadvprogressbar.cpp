/*
 * Keeps a position within its range and paints the bar without the widget style. The setters clamp
 * the value that QProgressBar holds, completion() turns it into a share, and both the width of the
 * fill and the printed percentage come from that share.
 */
#include "ui/components/tadvprogressbar.h"

#include "ui/components/systemcolours.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TAdvProgressBar::TAdvProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
}

void TAdvProgressBar::setPosition(int position)
{
    // QProgressBar ignores a value outside its range; clamped, 130 of 100 shows as full.
    setValue(std::clamp(position, minimum(), maximum()));
}

void TAdvProgressBar::setMax(int maximum)
{
    // Read first, because setMaximum resets a bar whose value no longer fits. At 80 of 100,
    // setMax(50) ends at 50.
    const int position = value();
    setMaximum(maximum);
    setValue(std::clamp(position, minimum(), this->maximum()));
}

void TAdvProgressBar::setLevel0Colors(const QColor &from, const QColor &to)
{
    m_level0From = from;
    m_level0To = to;
    update();
}

double TAdvProgressBar::completion() const
{
    const double span = double(maximum()) - minimum();
    if (span <= 0)
        return 0;
    // A reset bar holds minimum - 1, which the lower bound turns into 0.
    return std::clamp((double(value()) - minimum()) / span, 0.0, 1.0);
}

QString TAdvProgressBar::text() const
{
    // 125 of 300 is 0.4167, printed as 42%.
    return QString::number(qRound(completion() * 100)) + u'%';
}

void TAdvProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pixel centres, so the one-pixel border lies on whole pixels.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(3, height() / 4.0);
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);

    painter.fillPath(shape, SystemColours::White);
    const qreal filled = outline.width() * completion();
    if (filled > 0) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, m_level0From);
        gradient.setColorAt(1, m_level0To);
        painter.save();
        // The clip rounds the ends of the fill; restore() lifts it before the border is drawn.
        painter.setClipPath(shape);
        painter.fillRect(QRectF(outline.left(), 0, filled, height()), gradient);
        painter.restore();
    }
    painter.setPen(QPen(SystemColours::Black, 1));
    painter.drawPath(shape);

    if (isTextVisible()) {
        painter.setPen(SystemColours::WindowText);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
