#pragma once

#include "ui/components/bevel.h"

#include <QColor>
#include <QLabel>

// A label that shows a small subset of HTML (font colour, size and face, centred paragraph, bold,
// line break, non-breaking space) over a vertical two-colour gradient, with optional bevels. Used
// for the window's decoration only.
class THTMLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit THTMLabel(QWidget *parent = nullptr);

    // The gradient runs over the label's full height, from the first colour at the top.
    void setGradient(const QColor &from, const QColor &to);
    QColor gradientFrom() const { return m_from; }
    QColor gradientTo() const { return m_to; }

    void setBevels(Bevel inner, Bevel outer);
    Bevel innerBevel() const { return m_inner; }
    Bevel outerBevel() const { return m_outer; }

    void setHtml(const QString &html);
    void setVerticallyCentred(bool centred);
    bool isVerticallyCentred() const { return m_centred; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_from = Qt::white;
    QColor m_to = Qt::white;
    Bevel m_inner = Bevel::None;
    Bevel m_outer = Bevel::None;
    bool m_centred = false;
};
