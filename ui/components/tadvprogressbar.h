#pragma once

#include <QColor>
#include <QProgressBar>

// A progress bar with minimum, maximum and position: black border, rounded corners, white
// unfilled part, a smooth fill in its level-0 colour pair, and the completion printed in the
// middle as a whole number of percent.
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

    // The completion, rounded to a whole percent (QProgressBar's own text truncates).
    QString text() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The filled share of the bar, 0 to 1.
    double completion() const;

    QColor m_level0From{160, 183, 212};
    QColor m_level0To{160, 183, 212};
};
