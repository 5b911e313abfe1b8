#pragma once

#include "ui/components/bevel.h"

#include <QFrame>
#include <QList>

// A panel with bevels whose children keep their designed places; one child may fill the panel
// and others may be anchored to its right edge, growing with it.
class TPanel final : public QFrame
{
    Q_OBJECT

public:
    explicit TPanel(QWidget *parent = nullptr);

    void setBevels(Bevel inner, Bevel outer);
    Bevel innerBevel() const { return m_inner; }
    Bevel outerBevel() const { return m_outer; }

    // The child covers the whole panel (inside its bevels) and lies behind the others.
    void fillWith(QWidget *child);
    // The child keeps its distance to the panel's right edge.
    void anchorRight(QWidget *child);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Anchor {
        QWidget *child;
        int rightGap;
    };
    QWidget *m_fill = nullptr;
    QList<Anchor> m_anchors;
    Bevel m_inner = Bevel::None;
    Bevel m_outer = Bevel::None;
};
