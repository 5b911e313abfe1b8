#pragma once

#include <QList>
#include <QStatusBar>

class QLabel;

// A status bar of fixed-width text panels, left to right, each as tall as the bar.
class TStatusBar final : public QStatusBar
{
    Q_OBJECT

public:
    explicit TStatusBar(QWidget *parent = nullptr);

    // Takes the label as the next panel; its fixed width is the panel's width.
    void addPanel(QLabel *panel);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placePanels();

    QList<QLabel *> m_panels;
};
