#pragma once

#include <QString>

#include <string>

// A path as Win32 takes it whole: native separators, and on an absolute path the "\\?\" prefix, so
// that no length limit of MAX_PATH applies (Qt and FFmpeg do the same with theirs). The paths of a
// job are absolute and cleaned, which that prefix needs.
std::wstring longPath(const QString &path);
