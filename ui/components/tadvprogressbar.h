#pragma once

#include <QColor>
#include <QProgressBar>

// A progress bar with minimum, maximum and position, whose filled part is drawn in a colour pair
// and which prints its completion in percent.
class TAdvProgressBar final : public QProgressBar
{
    Q_OBJECT

public:
    explicit TAdvProgressBar(QWidget *parent = nullptr);

    // The position is kept within minimum and maximum, also when the maximum shrinks below it.
    void setPosition(int position);
    int position() const { return value(); }
    void setMax(int maximum);

    void setLevel0Colors(const QColor &from, const QColor &to);
    QColor level0ColorFrom() const { return m_level0From; }
    QColor level0ColorTo() const { return m_level0To; }

private:
    QColor m_level0From{160, 183, 212};
    QColor m_level0To{160, 183, 212};
};
