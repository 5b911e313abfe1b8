#pragma once

#include <QByteArray>

// An old output file moved aside while the encoder writes its replacement, as the encoder's guard
// needs it to finish the replacement should the program be gone first: a non-empty new file at
// outputPath means the old one goes, anything else brings it back. Both paths are already in the
// file system's encoding, so the guard touches them with system calls alone.
struct AsideFile {
    QByteArray outputPath;
    QByteArray asidePath;
    // Reads end of file once the program has settled the replacement itself (Linux; -1 elsewhere).
    int settledFd = -1;

    bool isSet() const { return !asidePath.isEmpty(); }
};
