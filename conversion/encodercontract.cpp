#include "conversion/encodercontract.h"

#include "conversion/platform.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace EncoderContract {

QString fileName()
{
    return Platform::encoderFileName();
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
    // A folder with the encoder's name fails this test.
    if (beside.isFile())
        return beside.absoluteFilePath();
    return Platform::encoderOnSearchPath();
}

QStringList arguments(const QString &inputPath, const QString &outputPath)
{
    // FFmpeg names the files in its messages as it was told them, which the user reads.
    return {QStringLiteral("-i"), Platform::shownPath(inputPath), QStringLiteral("-c:v"),
            QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("xvid"),
            // The program has made the output file itself, and the encoder writes into that file;
            // the format is named, since the name it writes to need not end in ".avi".
            QStringLiteral("-f"), QStringLiteral("avi"), QStringLiteral("-y"),
            Platform::shownPath(outputPath)};
}

} // namespace EncoderContract
