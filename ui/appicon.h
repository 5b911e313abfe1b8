#pragma once

#include <QIcon>

// The program's icon, compiled into the program in every size a desktop asks for.
QIcon appIcon();

// The application's name, version, desktop entry and icon, as the program and everything that
// shows its window set them.
void configureApplication();
