#pragma once

#include <QColor>
#include <QLabel>

// A label that shows a small subset of HTML over a vertical two-colour gradient, with optional
// bevels. Used for the window's decoration only.
class THTMLabel final : public QLabel
{
    Q_OBJECT

public:
    enum class Bevel { None, Raised, Lowered };

    explicit THTMLabel(QWidget *parent = nullptr);

    void setGradient(const QColor &from, const QColor &to);
    QColor gradientFrom() const { return m_from; }
    QColor gradientTo() const { return m_to; }

    void setBevels(Bevel inner, Bevel outer);
    void setHtml(const QString &html);
    void setVerticallyCentred(bool centred);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_from = Qt::white;
    QColor m_to = Qt::white;
    Bevel m_inner = Bevel::None;
    Bevel m_outer = Bevel::None;
};
