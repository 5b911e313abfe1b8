#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The file steps of setting an old output aside on Windows, for the program and its guard alike:
// paths are UTF-16 and given whole (long ones with their "\\?\" prefix). Each returns
// ERROR_SUCCESS or the system's error number. No Qt here: the encoder's guard uses it too.
namespace WinFiles {

// A file as the file system knows it, whatever its name: a hard link is the same file.
struct Identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
};

// The identity of the file at path; of a link itself unless followLinks.
DWORD identify(const wchar_t *path, bool followLinks, Identity &identity);

// Whether no file is at path (as opposed to one that cannot be looked at).
bool isMissing(DWORD error);

// What a step does while a file it needs is held open elsewhere (a player, a scanner): the guard,
// which has nothing else to do, tries again for about a second; the program is told at once and
// tries again from its event loop.
enum class WhileHeld { Retry, Return };

// Whether error says that a file is held open elsewhere, so that the same step may work in a
// moment. A held file shows as a sharing violation, or as access denied when the held file is the
// one a rename would replace.
bool isHeld(DWORD error, bool replaces);

// Renames from to the hidden name to in the same folder, never replacing what is there, and marks
// it hidden. ERROR_ALREADY_EXISTS when the name is taken.
DWORD moveAside(const wchar_t *from, const wchar_t *to, WhileHeld held = WhileHeld::Retry);
// Back under its own name over whatever is there, no longer hidden.
DWORD putBack(const wchar_t *aside, const wchar_t *path, WhileHeld held = WhileHeld::Retry);
// Deleted for good, whatever its attributes.
DWORD giveUp(const wchar_t *aside, WhileHeld held = WhileHeld::Retry);

// Whether something was written at path: a file that is not empty.
bool written(const wchar_t *path);

// Marks the entry at path hidden, or no longer hidden.
void setHidden(const wchar_t *path, bool hidden);

// AviProbe's reader over a file handle (source points at it).
bool readAt(void *source, std::uint64_t offset, void *buffer, std::size_t count);

} // namespace WinFiles
