/*
 * Reads Qt's shared settings from the user's registry into a flat map by walking the keys
 * recursively, and declines to write there, giving the reason instead.
 */
#include "support/storedstate.h"

#include <windows.h>

namespace TestSupport {

namespace {
void readKey(HKEY parent, const std::wstring &path, QMap<QString, QByteArray> &state)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // The key itself goes in with empty contents, so a new key without values still makes two
    // readings differ.
    state.insert(QString::fromStdWString(path), {});
    wchar_t name[512];
    BYTE data[16384];
    for (DWORD i = 0;; ++i) {
        // Each call overwrites both sizes with the lengths it found, so they are set back to the
        // full buffers every time.
        DWORD nameLength = DWORD(std::size(name));
        DWORD dataSize = sizeof data;
        if (::RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        state.insert(QString::fromStdWString(path + L"\\" + std::wstring(name, nameLength)),
                     QByteArray(reinterpret_cast<const char *>(data), int(dataSize)));
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = DWORD(std::size(name));
        if (::RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        readKey(parent, path + L"\\" + std::wstring(name, nameLength), state);
    }
    ::RegCloseKey(key);
}
} // namespace

QMap<QString, QByteArray> storedState()
{
    QMap<QString, QByteArray> state;
    readKey(HKEY_CURRENT_USER, L"Software\\QtProject", state);
    return state;
}

bool storeQtDialogSettings(const QString &, QString &whyNot)
{
    whyNot = QStringLiteral("the registry is the user's own, shared by every Qt program");
    return false;
}

} // namespace TestSupport
