#pragma once

#include <QCheckBox>

// A check box whose clicked() signal arrives after the state has toggled.
class THTMLCheckBox final : public QCheckBox
{
    Q_OBJECT

public:
    explicit THTMLCheckBox(QWidget *parent = nullptr);
};
