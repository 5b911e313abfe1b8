#pragma once

#include <QString>

#include <string>

// A path as Win32 takes it whole: first made a full path as Win32 itself makes one (against the
// current folder, "." and ".." resolved, a segment's trailing dot and the last segment's trailing
// dots and blanks dropped, a "\\.\" device form normalised too), then given the "\\?\" prefix, so
// that no length limit of MAX_PATH applies (Qt and FFmpeg do the same with theirs) and the file is
// the one every other Win32 call finds under that name. A path that has the "\\?\" prefix already
// is taken as it is.
std::wstring longPath(const QString &path);
