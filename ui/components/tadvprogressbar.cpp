#include "ui/components/tadvprogressbar.h"

#include <algorithm>

TAdvProgressBar::TAdvProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
}

void TAdvProgressBar::setPosition(int position)
{
    setValue(std::clamp(position, minimum(), maximum()));
}

void TAdvProgressBar::setMax(int maximum)
{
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
