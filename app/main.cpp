#include "ui/appicon.h"
#include "ui/desktop/jobondesktop.h"
#include "ui/mainunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before Qt first looks at the desktop's services.
    JobOnDesktop::prepareProcess();
    QApplication app(argc, argv);
    configureApplication();

    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
