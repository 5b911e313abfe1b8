#include "conversion/windows/longpath.h"

#include <QDir>

#include <windows.h>

namespace {
// The path made whole as Win32 makes it before it opens anything: against the current folder,
// with "." and ".." resolved, a segment's trailing dot and the last one's trailing dots and blanks
// dropped.
std::wstring fullPath(const std::wstring &path)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            ::GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (size == 0)
            return path;
        if (size < full.size()) {
            full.resize(size);
            return full;
        }
        // Too small: size is what it needs, with its terminating zero.
        full.assign(size, L'\0');
    }
}
} // namespace

std::wstring longPath(const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Win32 takes a path with the prefix literally: it is whole as it is.
    if (native.empty() || native.starts_with(L"\\\\?\\"))
        return native;
    // Normalised first: with the prefix Win32 no longer normalises, and would look for a folder
    // "same." where every other caller, Qt and FFmpeg among them, finds "same".
    std::wstring whole = fullPath(native);
    if (whole.starts_with(L"\\\\.\\")) {
        // The device form names the same object; only the normalising differs, done above.
        whole[2] = L'?';
    } else if (whole.starts_with(L"\\\\")) {
        whole.replace(0, 2, L"\\\\?\\UNC\\");
    } else if (whole.size() >= 3 && whole[1] == L':' && whole[2] == L'\\') {
        whole.insert(0, L"\\\\?\\");
    }
    return whole;
}
