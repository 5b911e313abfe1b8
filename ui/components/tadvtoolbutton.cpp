/*
 * Mouse and key presses record their timestamp, and the matching release handler publishes it just
 * while the base class handles the release, which is when clicked() goes out. Painting bypasses
 * the style: state() picks the slot in the face and border arrays, and the setters schedule a
 * repaint after changing a slot.
 */
#include "ui/components/tadvtoolbutton.h"

#include "ui/components/bevel.h"
#include "ui/components/focusframe.h"
#include "ui/components/systemcolours.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TAdvToolButton::TAdvToolButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Keyboard users reach the buttons with Tab like every other control.
    setFocusPolicy(Qt::StrongFocus);
    // Repaint on entering and leaving, for the hot face.
    setAttribute(Qt::WA_Hover);

    const Face plain{SystemColours::White, SystemColours::Silver};
    // Covers every State, so no slot is left with an invalid default colour.
    for (State state : {State::Normal, State::Hot, State::Pressed}) {
        m_faces[index(state)] = plain;
        m_borders[index(state)] = SystemColours::Gray;
    }
}

void TAdvToolButton::setFace(State state, const Face &face)
{
    m_faces[index(state)] = face;
    update();
}

void TAdvToolButton::setBorderColor(State state, const QColor &color)
{
    m_borders[index(state)] = color;
    update();
}

TAdvToolButton::State TAdvToolButton::state() const
{
    // Down is tested first, so a button held under the mouse counts as Pressed, not Hot. A
    // disabled one never turns Hot.
    if (isDown())
        return State::Pressed;
    if (isEnabled() && underMouse())
        return State::Hot;
    return State::Normal;
}

void TAdvToolButton::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = focusFromKeyboard(event);
    QToolButton::focusInEvent(event);
}

void TAdvToolButton::mousePressEvent(QMouseEvent *event)
{
    // A double click's second press arrives here too, through mouseDoubleClickEvent.
    m_pressTime = event->timestamp();
    QToolButton::mousePressEvent(event);
}

void TAdvToolButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Must precede the base call, which emits clicked() synchronously; a slot run later through a
    // queued connection finds the time already cleared.
    m_clickPressTime = m_pressTime;
    QToolButton::mouseReleaseEvent(event);
    m_clickPressTime.reset();
}

void TAdvToolButton::keyPressEvent(QKeyEvent *event)
{
    // A held key repeats its press: pressed at 1000, repeated at 1500 and released at 1600, the
    // click reports 1000.
    if (!event->isAutoRepeat())
        m_pressTime = event->timestamp();
    QToolButton::keyPressEvent(event);
}

void TAdvToolButton::keyReleaseEvent(QKeyEvent *event)
{
    m_clickPressTime = m_pressTime;
    QToolButton::keyReleaseEvent(event);
    m_clickPressTime.reset();
}

void TAdvToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const State now = state();
    const Face &face = m_faces[index(now)];
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, face.from);
    gradient.setColorAt(1, face.to);
    painter.fillRect(rect(), gradient);

    drawEdges(painter, rect(), m_borders[index(now)], m_borders[index(now)]);

    painter.setFont(font());
    painter.setPen(isEnabled() ? SystemColours::WindowText : SystemColours::Gray);
    // TextShowMnemonic underlines the letter after an ampersand instead of printing the ampersand.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus() && m_keyboardFocus)
        drawFocusFrame(painter, rect().adjusted(3, 3, -4, -4));
}
