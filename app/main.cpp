#include "ui/appicon.h"
#include "ui/desktop/sessionbusatstart.h"
#include "ui/mainunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before Qt first looks at the session bus.
    settleSessionBusAtStart();
    QApplication app(argc, argv);
    configureApplication();

    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
