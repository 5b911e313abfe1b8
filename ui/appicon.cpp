#include "ui/appicon.h"

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(
            QStringLiteral(":/icons/hicolor/%1x%1/apps/com.vantrel.AviConverter.png").arg(size),
            QSize(size, size));
    return icon;
}
