#pragma once

#include <QString>

// What a test must expect of the system it runs on, in one place: the tests say which trait a case
// depends on, never which platform it is.
namespace TestSupport {

// Whether an ordinary user makes symbolic links. Windows asks a privilege for them that users
// lack, and QFile::link() makes a shortcut there, which is a file of its own.
bool usersMakeSymbolicLinks();
// Whether names that differ only in case name the same file, as on Windows' file systems.
bool namesIgnoreCase();
// Whether a backslash and a drive's colon end a folder part of a path, as on Windows.
bool backslashSeparatesFolders();
// Whether names such as CON, NUL, COM1 or LPT1 are kept for devices, as on Windows.
bool keepsDeviceNames();
// The drive a path rooted without one lands on, "C:" for example; empty where paths have no
// drives.
QString currentDrive();
// Makes a second name for the file at existing; false when it could not.
bool makeHardLink(const QString &existing, const QString &newName);
// Whether QProcess::terminate() asks a console program such as FFmpeg to end: a signal it acts
// on where there are signals; on Windows a message to windows it does not have.
bool terminateStopsConsolePrograms();
// Whether a crashed process ended by a signal, whose name is told; Windows has no signals, and a
// crash ends with an exception's status there.
bool crashesAreSignals();
// Whether the pattern "*.*" matches every name, those without a dot too, as on Windows.
bool starDotStarMatchesEveryName();
// The reason a run of encoder ended by a forced kill reads: with the signal's name where there
// are signals; on Windows the kill is told as any crash.
QString killedReason(const QString &encoder);

// Whether a program that holds a file or folder open can keep others from renaming or deleting
// it, as Windows' share modes do: a player holding the output makes the program wait, and the
// program's own holds keep its files and folder where they are. Elsewhere an open file stands in
// nobody's way.
bool filesAreHeldOpenExclusively();
// The longest file name the file system takes, as nameLength() counts it: UTF-16 code units on
// Windows, 255 whatever the script (namesCountUtf16Units()); elsewhere NAME_MAX bytes of the
// name's encoding.
qsizetype longestName();
qsizetype nameLength(const QString &name);
bool namesCountUtf16Units();
// Whether the file system keeps a name within longestName() whole. Wine keeps a Windows name as
// UTF-8 on the host's file system, 255 bytes at most, and cuts a longer one short without a word.
bool keepsNameWhole(const QString &name);
// The longest path the kernel takes whole (PATH_MAX); 0 where a program that asks for long paths,
// as Qt and FFmpeg do on Windows, meets no such limit.
qsizetype longestPath();
// Whether a process can be copied as it runs (fork), for a test that lets a copy die half-way
// through a job.
bool processesCanBeCopied();

} // namespace TestSupport
