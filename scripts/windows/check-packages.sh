#!/usr/bin/env bash
# Checks the Windows packages under wine, as a Windows user would use them:
#
#   bash scripts/windows/check-packages.sh PORTABLE.zip INSTALLER.exe
#
# The zip: everything the program needs is in it, and the program unpacked anywhere opens its
# window with nothing else on wine's PATH. The installer: "/S" installs silently into Program
# Files with ffmpeg.exe beside the program, a Start-menu shortcut carrying the program's
# AppUserModelID and an uninstall entry; that shortcut names the installed program and opens its
# window, as a user's click does; the uninstaller ("/S") takes all of it away again. Runs in the wine prefix and on the display it is given
# (scripts/windows/test.sh makes both); fails on the first thing that is not as it should be.
set -euo pipefail
zip=$1
installer=$2
: "${WINEPREFIX:?a wine prefix of this run}" "${DISPLAY:?an X display}"
export WINEDEBUG=${WINEDEBUG:--all}
# The packaged program must find everything it needs beside itself.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
app_id=com.vantrel.AviConverter
name="Vantrel AVI Converter"
program=vantrel-avi-converter.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL!  : $*" >&2
    exit 1
}
pass() { echo "PASS   : $*"; }

# Whether the program's window is on the display.
window_shown() {
    xwininfo -root -tree 2>/dev/null | grep -q "\"$name\""
}

# Runs "$@", which starts the program, and waits for the program's window on the display; the
# program is ended afterwards. A starter that ends with an error (a shortcut to nothing) fails at
# once; one that ends well may leave the program running on its own, as a shortcut's does.
window_opens() {
    local pid status found=false ended=false
    "$@" >"$work/program.log" 2>&1 &
    pid=$!
    for _ in $(seq 150); do
        if window_shown; then
            found=true
            break
        fi
        if ! $ended && ! kill -0 "$pid" 2>/dev/null; then
            ended=true
            status=0
            wait "$pid" || status=$?
            ((status == 0)) || break
        fi
        sleep 0.2
    done
    # Still there a moment later: the window did not come and go.
    sleep 1
    window_shown || found=false
    wine taskkill /f /im "$program" >/dev/null 2>&1 || true
    if ! $ended; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    for _ in $(seq 50); do
        window_shown || break
        sleep 0.2
    done
    $found
}

# Starts the program file $1 from its own folder.
run_program() {
    cd "$(dirname "$1")" && exec wine "./$(basename "$1")"
}

# Opens the shortcut $1 as the shell does when a user clicks it.
open_shortcut() {
    exec wine cmd /c start "" "$(winepath -w "$1")"
}

# The file a shell link points at: the local path of its link information (MS-SHLLINK), in
# Windows' spelling.
shortcut_target() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    at += 2 + struct.unpack_from("<H", data, at)[0]
if not flags & 0x2:  # HasLinkInfo
    sys.exit("the shortcut has no link information")
header_size, info_flags, _, base = struct.unpack_from("<4x4I", data, at)
if not info_flags & 0x1:  # VolumeIDAndLocalBasePath
    sys.exit("the shortcut names no local file")
if header_size >= 0x24:  # a UTF-16 copy of the path follows the ANSI one
    start = at + struct.unpack_from("<I", data, at + 0x1C)[0]
    end = start
    while data[end:end + 2] != b"\0\0":
        end += 2
    print(data[start:end].decode("utf-16-le"))
else:
    start = at + base
    print(data[start:data.index(b"\0", start)].decode("cp1252", errors="replace"))
PY
}

expected_files=(
    "$program" ffmpeg.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
    platforms/qwindows.dll styles/qwindowsvistastyle.dll
    libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll
)
has_all_files() {
    local folder=$1 f
    for f in "${expected_files[@]}"; do
        [ -f "$folder/$f" ] || fail "missing in $2: $f"
    done
}

# --- The portable zip ---------------------------------------------------------------------------

unzip -q "$zip" -d "$work/unpacked"
portable=$(find "$work/unpacked" -name "$program" -printf '%h\n' | head -n1)
[ -n "$portable" ] || fail "no $program in $zip"
has_all_files "$portable" "the zip"
pass "the zip holds the program, Qt, its plugins, the MinGW runtime and ffmpeg.exe"
wine "$portable/ffmpeg.exe" -hide_banner -version >"$work/ffmpeg.log" 2>&1 ||
    fail "the zip's ffmpeg.exe does not start: $(head -c 400 "$work/ffmpeg.log")"
grep -q -- '--enable-libmp3lame' "$work/ffmpeg.log" || fail "the zip's ffmpeg.exe has no MP3 encoder"
pass "the zip's ffmpeg.exe starts and encodes MP3 sound"
window_opens run_program "$portable/$program" || fail "the unpacked program showed no window: $(tail -c 600 "$work/program.log")"
pass "the program unpacked from the zip opens its window"

# --- The installer ------------------------------------------------------------------------------

wine "$installer" /S || fail "the silent install ended with an error"
installed="$WINEPREFIX/drive_c/Program Files/$name"
[ -d "$installed" ] || fail "nothing installed in Program Files/$name"
has_all_files "$installed" "the installed folder"
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller installed"
pass "/S installs the program, Qt, the MinGW runtime, ffmpeg.exe and an uninstaller"

menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$name"
shortcut="$menu/$name.lnk"
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
pass "the Start menu has $name"
# The id is stored in the shortcut's property store block as UTF-16.
if python3 - "$shortcut" "$app_id" <<'PY'; then
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if sys.argv[2].encode("utf-16-le") in data else 1)
PY
    pass "the shortcut carries the AppUserModelID $app_id"
else
    echo "SKIP   : the shortcut's AppUserModelID: wine's shell link takes the property" \
        "(IPropertyStore::SetValue succeeds) but does not store it; checked on Windows only"
fi

key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$name"
wine reg query "$key" /v UninstallString >"$work/reg.log" 2>&1 ||
    fail "no uninstall entry $key"
pass "the uninstall entry is there"

# As a user starts it: through the Start menu's shortcut, which must name the installed program.
target=$(shortcut_target "$shortcut") || fail "the shortcut's target cannot be read"
installed_program=$(winepath -w "$installed/$program" 2>/dev/null)
[ "${target,,}" = "${installed_program,,}" ] ||
    fail "the shortcut points at $target, not at the installed $installed_program"
pass "the shortcut points at the installed program"
window_opens open_shortcut "$shortcut" ||
    fail "the Start-menu shortcut opened no window: $(tail -c 600 "$work/program.log")"
pass "the Start-menu shortcut opens the installed program's window"

# The uninstaller copies itself aside and runs from there, so it returns before it is done.
wine "$installed/Uninstall.exe" /S || fail "the silent uninstall ended with an error"
for _ in $(seq 150); do
    [ ! -e "$installed" ] && [ ! -e "$menu" ] && break
    sleep 0.2
done
[ ! -e "$installed" ] || fail "left behind after uninstalling: $(find "$installed" | head -n 5)"
[ ! -e "$menu" ] || fail "Start-menu folder left behind after uninstalling"
! wine reg query "$key" >/dev/null 2>&1 || fail "uninstall entry left behind"
vendor_key="HKLM\\Software\\Vantrel"
! wine reg query "$vendor_key" >/dev/null 2>&1 || fail "registry key $vendor_key left behind"
pass "the uninstaller removes the program, its shortcuts, its uninstall entry and its keys"
# Started from the zip and from the shortcut, the program stored nothing of its own or of Qt's.
for stored in "HKCU\\Software\\QtProject" "HKCU\\Software\\Vantrel"; do
    ! wine reg query "$stored" >/dev/null 2>&1 || fail "the program left $stored in the registry"
done
pass "nothing stored in the registry by the program's runs"
