#include "buildconfig.h"
#include "ui/appicon.h"
#include "ui/mainunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The name on the task bar; the window keeps its own caption.
    QApplication::setApplicationName(QStringLiteral("Vantrel Video Converter"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
    QApplication::setWindowIcon(appIcon());

    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
