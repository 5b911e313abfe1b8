#pragma once

#include <QToolButton>

// A flat push button with a caption.
class TAdvToolButton final : public QToolButton
{
    Q_OBJECT

public:
    explicit TAdvToolButton(QWidget *parent = nullptr);
};
