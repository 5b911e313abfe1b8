#pragma once

#include <QIcon>

// The program's icon, compiled into the program in every size a desktop asks for.
QIcon appIcon();
