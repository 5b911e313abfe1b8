#pragma once

#include <QColor>
#include <QToolButton>

// A flat push button with a caption: a face gradient and a one-pixel border, each with its own
// colours for the normal, hot (mouse over) and pressed states.
class TAdvToolButton final : public QToolButton
{
    Q_OBJECT

public:
    enum class State { Normal, Hot, Pressed };

    struct Face {
        QColor from;
        QColor to;
    };

    explicit TAdvToolButton(QWidget *parent = nullptr);

    void setFace(State state, const Face &face);
    Face face(State state) const { return m_faces[index(state)]; }
    void setBorderColor(State state, const QColor &color);
    QColor borderColor(State state) const { return m_borders[index(state)]; }

    // The state the button is drawn in now.
    State state() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    static int index(State state) { return static_cast<int>(state); }

    Face m_faces[3];
    QColor m_borders[3];
    // The focus frame shows only when the keyboard brought the focus, as on the classic desktop.
    bool m_keyboardFocus = false;
};
