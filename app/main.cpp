#include "ui/mainunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The name on the task bar; the window keeps its own caption.
    QApplication::setApplicationName(QStringLiteral("Vantrel Video Converter"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));

    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
