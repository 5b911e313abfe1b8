#pragma once

#include <QString>
#include <QStringList>

// What passes between the converter and the encoder program.
namespace EncoderContract {

// "ffmpeg.exe" on Windows, "ffmpeg" elsewhere; every text that names the encoder uses it.
QString fileName();

// The folder of the running program file, ending with a separator.
QString programFolder();

// The encoder beside the program wins; on Linux the first one on the PATH stands in when there is
// none there. Empty when neither exists.
QString locate(const QString &programFolder);

// The fixed argument list; both paths are absolute, so neither can read as an option or protocol.
QStringList arguments(const QString &inputPath, const QString &outputPath);

} // namespace EncoderContract
