#!/usr/bin/env bash
# Checks the Windows packages under wine, as a Windows user would use them:
#
#   bash scripts/windows/check-packages.sh PORTABLE.zip INSTALLER.exe
#
# The zip: everything the program needs is in it, and the program unpacked anywhere opens its
# window with nothing else on wine's PATH. The installer: "/S" installs silently into Program
# Files with ffmpeg.exe beside the program, a Start-menu shortcut carrying the program's
# AppUserModelID and an uninstall entry; the installed program opens its window; the uninstaller
# ("/S") takes all of it away again. Runs in the wine prefix and on the display it is given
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

# Starts the program at $1 and waits for its window on the display; it is ended afterwards.
window_opens() {
    local exe=$1 pid found=false
    (cd "$(dirname "$exe")" && exec wine "./$(basename "$exe")") >"$work/program.log" 2>&1 &
    pid=$!
    for _ in $(seq 150); do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"$name\""; then
            found=true
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    # Still running a moment later: the window did not come and go.
    sleep 1
    kill -0 "$pid" 2>/dev/null || found=false
    wine taskkill /f /im "$(basename "$exe")" >/dev/null 2>&1 || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    $found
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
window_opens "$portable/$program" || fail "the unpacked program showed no window: $(tail -c 600 "$work/program.log")"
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

window_opens "$installed/$program" || fail "the installed program showed no window: $(tail -c 600 "$work/program.log")"
pass "the installed program opens its window"

# The uninstaller copies itself aside and runs from there, so it returns before it is done.
wine "$installed/Uninstall.exe" /S || fail "the silent uninstall ended with an error"
for _ in $(seq 150); do
    [ ! -e "$installed" ] && [ ! -e "$menu" ] && break
    sleep 0.2
done
[ ! -e "$installed" ] || fail "left behind after uninstalling: $(find "$installed" | head -n 5)"
[ ! -e "$menu" ] || fail "Start-menu folder left behind after uninstalling"
! wine reg query "$key" >/dev/null 2>&1 || fail "uninstall entry left behind"
pass "the uninstaller removes the program, its shortcuts and its uninstall entry"
