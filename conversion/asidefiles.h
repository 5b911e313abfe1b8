#pragma once

#include <QString>

// What setting an old output aside needs of the platform's file system. Each platform answers in
// a file of its own (conversion/linux/, conversion/windows/), which the build chooses.
namespace AsideFiles {

// A file as the file system knows it, whatever its name.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

enum class Found { File, Gone, Failed };
// Identifies the file at path; Failed with the system's reason when it cannot be looked at.
Found identify(const QString &path, Identity &identity, QString &systemMessage);

// A file name's length as the file system counts it against nameLimit().
qsizetype nameLength(const QString &name);
// The longest name the file system takes in folder.
qsizetype nameLimit(const QString &folder);

enum class Move { Moved, NameTaken, SourceGone, Failed };
// Renames from to the hidden name to, in the same folder, never replacing what is there. On any
// result but Moved, systemMessage says why and nothing has changed.
Move moveAside(const QString &from, const QString &to, QString &systemMessage);

// Puts the old file back under its own name, over whatever the encoder left there. A failure
// leaves it aside.
void putBack(const QString &aside, const QString &path);

// Gives the old file up for the new one: it is deleted. A failure leaves it aside.
void giveUp(const QString &aside);

} // namespace AsideFiles
