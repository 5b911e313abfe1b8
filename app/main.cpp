#include "ui/appicon.h"
#include "ui/mainunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    configureApplication();

    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
