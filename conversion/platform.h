#pragma once

#include <QString>

#include <optional>

// What the rules and texts need to know of the platform they run on. Each platform answers in a
// file of its own (conversion/linux/, conversion/windows/), which the build chooses.
namespace Platform {

// The encoder program's file name: "ffmpeg.exe" on Windows, "ffmpeg" elsewhere.
QString encoderFileName();
// Where the system finds the encoder when none stands beside the program; empty where it looks
// nowhere else.
QString encoderOnSearchPath();

// How a crash by signal is told after "ffmpeg crashed": " (Killed)", or nothing where the
// platform has no signals to name.
QString crashDetail(int signal);

// The position of the last character that ends a folder part; -1 when there is none.
qsizetype lastSeparator(const QString &path);
// Whether two paths name the same file, as the file system decides it (so links and names that
// differ only in case count); none when it cannot be told, as when either does not exist.
std::optional<bool> sameExistingFile(const QString &a, const QString &b);
// Whether two cleaned absolute paths name the same place by their spelling.
bool sameSpelling(const QString &a, const QString &b);
// A file name the system keeps for itself, which no output file may take.
bool isReservedName(const QString &fileName);

// A path as the program shows it or hands it on (to the user, to the encoder): written with the
// platform's own separators, backslashes on Windows; unchanged on Linux, where "\\" is an ordinary
// character of a name. Qt gives paths with "/" on every platform.
QString shownPath(const QString &path);

// A file dialog's pattern as this platform's dialogs read it.
QString nativeFilterPattern(const QString &pattern);

} // namespace Platform
