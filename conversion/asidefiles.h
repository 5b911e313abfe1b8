#pragma once

#include "conversion/aviprobe.h"

#include <QString>
#include <QStringList>

#include <memory>

// The file steps of replacing an output: the platform's primitives only, each answering in a file
// of its own (conversion/linux/, conversion/windows/), which the build chooses. The order of the
// steps, and what to do when one fails, is OutputFiles' alone.
namespace AsideFiles {

// A file as the file system knows it, whatever its name.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
};

// The output's folder, held for one job, so that the names in it keep their meaning even when the
// folder is moved or renamed meanwhile.
class Folder final
{
    Q_DISABLE_COPY_MOVE(Folder)

public:
    Folder();
    ~Folder();

    bool open(const QString &path, QString &systemMessage);
    void close();
    bool isOpen() const;
    // Where the folder is now, with a separator at its end: the path it was opened by unless it
    // has been moved since.
    QString currentPath() const;
    // The path a name in it has now.
    QString pathOf(const QString &name) const { return currentPath() + name; }
    // The longest name the file system takes in it, as nameLength() counts.
    qsizetype nameLimit() const;

    struct Platform;
    Platform &platform() const { return *m_platform; }

private:
    std::unique_ptr<Platform> m_platform;
};

// A file name's length as the file system counts it against Folder::nameLimit().
qsizetype nameLength(const QString &name);

enum class Found { Entry, Gone, Failed };
// The entry at name in folder, never followed if it is a link: Entry with its identity, Gone when
// there is none, Failed with the system's reason when it cannot be looked at.
Found identify(const Folder &folder, const QString &name, Identity &identity,
               QString &systemMessage);

// The new output file, made by the program and held open for the job, so that the encoder writes
// into this very file whatever appears at its name meanwhile.
class NewFile final
{
    Q_DISABLE_COPY_MOVE(NewFile)

public:
    NewFile();
    ~NewFile();

    enum class Made { Made, NameTaken, Failed };
    // Makes an empty file that is to stand at name. Where the file system can, it has no name yet,
    // so that a program that dies before the guard has heard of the file leaves nothing behind;
    // place() then gives it its name. Elsewhere it is made at name at once, only where nothing
    // (not even a link) is there. On any result but Made, systemMessage says why and nothing was
    // made.
    Made create(const Folder &folder, const QString &name, QString &systemMessage);
    // Gives the file made the name create() was given, only where nothing (not even a link) is
    // there; Made at once for a file that has it already. On NameTaken or Failed, systemMessage
    // says why, and the file is still held, nameless.
    Made place(QString &systemMessage);
    bool isOpen() const;
    Identity identity() const { return m_identity; }
    // What the encoder is to write to for a file whose path is outputPath.
    QString encoderPath(const QString &outputPath) const;
    // The descriptor the encoder inherits to write through; -1 where it writes by name.
    int inheritedDescriptor() const;
    // What the file holds now, read through the program's own hold on it.
    AviProbe::Verdict examine() const;
    // The program's hold ends; the file stays.
    void close();

    struct Platform;
    Platform &platform() const { return *m_platform; }

private:
    std::unique_ptr<Platform> m_platform;
    Identity m_identity;
};

// Held: an entry the step needs is held open elsewhere for now (a player, a scanner), so that the
// same step may work in a moment; nothing has changed. Only Windows holds files that way.
enum class Move { Moved, NameTaken, SourceGone, Unsupported, Held, Failed };
// Swaps the names of two entries in folder at once, so that neither name is ever free. Unsupported
// where the file system cannot.
Move exchange(const Folder &folder, const QString &first, const QString &second,
              QString &systemMessage);
// Renames from to to, never replacing what is at to; where the file system cannot rename without
// replacing, a name reserved by an exclusive create stands in. On any result but Moved,
// systemMessage says why and nothing has changed.
Move moveAside(const Folder &folder, const QString &from, const QString &to,
               QString &systemMessage);
// Renames from over to, but only while the entry at to is ours (of identity ours) or there is none;
// never over somebody else's. NameTaken when another entry is there.
Move moveOver(const Folder &folder, const QString &from, const QString &to, const Identity &ours,
              QString &systemMessage);
// Marks an entry hidden (where a name alone does not hide it) or no longer hidden.
void setHidden(const Folder &folder, const QString &name, bool hidden);
enum class Removal { Removed, Held, Failed };
// Deletes the entry at name, but only while it is the one of that identity; Removed too when
// nothing is there. On any other result, systemMessage says why and the entry is still there.
Removal remove(const Folder &folder, const QString &name, const Identity &identity,
               QString &systemMessage);

} // namespace AsideFiles
