#pragma once

#include <QString>

// Path rules of the file choice and the job. On Linux "/" is the only separator; on Windows the
// backslash, the slash and the drive colon end a folder part.
namespace PathRules {

// Everything after the last separator.
QString fileNamePart(const QString &path);

// Everything up to and including the last separator; empty when there is none.
QString folderPart(const QString &path);

// The text from the last "." of the file-name part is replaced by ".avi", or ".avi" is appended
// when the file-name part has none. A "." that is the very first character of the whole text
// does not count.
QString withAviExtension(const QString &path);

// The text made absolute against the current folder and cleaned of "." and ".." segments.
QString absoluteClean(const QString &path);

// True when both paths name the same file: by device and inode when a file exists at
// candidatePath (so links and case-insensitive file systems count), otherwise by cleaned path.
bool sameFile(const QString &existingFile, const QString &candidatePath);

} // namespace PathRules
