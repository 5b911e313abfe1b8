#include "conversion/encodercontract.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace EncoderContract {

QString fileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ffmpeg.exe");
#else
    return QStringLiteral("ffmpeg");
#endif
}

QString programFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString locate(const QString &programFolder)
{
    const QFileInfo beside(programFolder + fileName());
    if (beside.isFile())
        return beside.absoluteFilePath();
#ifdef Q_OS_WIN
    return {};
#else
    return QStandardPaths::findExecutable(fileName());
#endif
}

QStringList arguments(const QString &inputPath, const QString &outputPath)
{
    return {QStringLiteral("-i"),
            inputPath,
            QStringLiteral("-c:v"),
            QStringLiteral("mpeg4"),
            QStringLiteral("-vtag"),
            QStringLiteral("xvid"),
            outputPath};
}

} // namespace EncoderContract
