#pragma once

#include <QColor>
#include <QToolButton>

#include <optional>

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

    // While clicked() is being emitted: the window system's time of the press that made the click,
    // which may lie well before the click is handled when the window was busy. None for a click
    // that no press of the user's made (an assistive tool's, the program's own).
    std::optional<quint64> clickPressTime() const { return m_clickPressTime; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    static int index(State state) { return static_cast<int>(state); }

    Face m_faces[3];
    QColor m_borders[3];
    // The focus frame shows only when the keyboard brought the focus, as on the classic desktop.
    bool m_keyboardFocus = false;
    quint64 m_pressTime = 0;
    std::optional<quint64> m_clickPressTime;
};
