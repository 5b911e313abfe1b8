#pragma once

#include <QCheckBox>

// A check box drawn the classic way (a sunken white box with a black tick, the caption on its
// right) over whatever lies behind it. Its clicked() signal arrives after the state has toggled.
class THTMLCheckBox final : public QCheckBox
{
    Q_OBJECT

public:
    explicit THTMLCheckBox(QWidget *parent = nullptr);

    // The side of the square box in pixels.
    void setBoxSize(int pixels);
    int boxSize() const { return m_boxSize; }
    // Where the box lies inside the widget.
    QRect boxRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    int captionGap() const;

    int m_boxSize = 13;
    bool m_keyboardFocus = false;
};
