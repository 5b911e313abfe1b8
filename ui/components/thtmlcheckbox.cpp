#include "ui/components/thtmlcheckbox.h"

THTMLCheckBox::THTMLCheckBox(QWidget *parent) : QCheckBox(parent) {}
