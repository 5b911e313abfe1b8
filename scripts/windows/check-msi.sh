#!/usr/bin/env bash
# Checks the MSI under wine, as an administrator deploys it:
#
#   bash scripts/windows/check-msi.sh PACKAGE.msi [NEWER.msi]
#
# The package is per-machine, carries the upgrade code every version shares and gives its
# Start-menu shortcut the program's AppUserModelID. "msiexec /i ... /qn" installs silently into
# Program Files with ffmpeg.exe beside the program, a Start-menu shortcut that opens the
# program's window and an entry under Settings > Apps; the same package installed again repairs
# what was taken away; NEWER.msi (the same files as a later version) replaces it, leaving one
# entry; "msiexec /x ... /qn" removes every file, the shortcut, the menu folder and the registry
# entries. Runs in the wine prefix and on the display it is given (scripts/windows/test.sh makes
# both); fails on the first thing that is not as it should be.
set -euo pipefail
msi=$1
newer=${2:-}
: "${WINEPREFIX:?a wine prefix of this run}" "${DISPLAY:?an X display}"
export WINEDEBUG=${WINEDEBUG:--all}
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
app_id=com.vantrel.AviConverter
name="Vantrel AVI Converter"
program=vantrel-avi-converter.exe
upgrade_code="{F2B15061-933C-4C42-8B12-9473000AE89D}"
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL!  : $*" >&2
    exit 1
}
pass() { echo "PASS   : $*"; }

property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }

window_shown() { xwininfo -root -tree 2>/dev/null | grep -q "\"$name\""; }

# Opens the shortcut $1 as the shell does on a click and waits for the program's window, which is
# then closed again.
shortcut_opens_window() {
    local found=false
    wine cmd /c start "" "$(winepath -w "$1")" >"$work/program.log" 2>&1 || return 1
    for _ in $(seq 150); do
        window_shown && { found=true; break; }
        sleep 0.2
    done
    sleep 1
    window_shown || found=false
    wine taskkill /f /im "$program" >/dev/null 2>&1 || true
    for _ in $(seq 50); do
        window_shown || break
        sleep 0.2
    done
    $found
}

# --- The package itself ---------------------------------------------------------------------

[ "$(property "$msi" ALLUSERS)" = 1 ] || fail "the package does not install per machine"
[ "$(property "$msi" UpgradeCode)" = "$upgrade_code" ] || fail "the upgrade code is not $upgrade_code"
msiinfo suminfo "$msi" | grep -q '^Template: x64;' || fail "the package is not for 64-bit Windows"
product=$(property "$msi" ProductCode)
version=$(property "$msi" ProductVersion)
pass "per machine, 64-bit, upgrade code $upgrade_code, product $product ($version)"
# Windows reads the id from here; wine's msi has no shortcut properties, so it is checked in the
# package rather than on the installed shortcut.
msiinfo export "$msi" MsiShortcutProperty |
    tr -d "\\r" | grep -qP "^\w+\tProgramShortcut\t\{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3\}, 5\t\Q$app_id\E$" ||
    fail "the shortcut does not get the AppUserModelID $app_id"
pass "the shortcut gets the AppUserModelID $app_id"

# --- Installed silently -----------------------------------------------------------------------

installed="$WINEPREFIX/drive_c/Program Files/$name"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$name"
shortcut="$menu/$name.lnk"
user_menu="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$name"
user_shortcut="$user_menu/$name.lnk"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
own_key="HKLM\\Software\\Vantrel"
expected_files=(
    "$program" vantrel-encoder-guard.exe ffmpeg.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
    platforms/qwindows.dll styles/qwindowsvistastyle.dll
    libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll
)
has_all_files() {
    local f
    for f in "${expected_files[@]}"; do
        [ -f "$installed/$f" ] || fail "missing after $1: $f"
    done
}

wine msiexec /i "$(winepath -w "$msi")" /qn || fail "the silent install ended with an error"
has_all_files "the install"
pass "msiexec /i /qn installs the program, Qt, the MinGW runtime and ffmpeg.exe"
if [ ! -f "$shortcut" ] && [ -f "$user_shortcut" ]; then
    # Windows resolves ProgramMenuFolder of a per-machine package to the common Start menu;
    # wine's msi always takes the installing user's.
    echo "NOTE   : wine put the per-machine shortcut in the user's Start menu"
    menu=$user_menu
    shortcut=$user_shortcut
fi
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
wine reg query "$uninstall_key" /v DisplayName >"$work/reg.log" 2>&1 || fail "no entry $uninstall_key"
grep -q "$name" "$work/reg.log" || fail "the Settings > Apps entry is not named $name"
pass "the Start menu has $name, Settings > Apps its entry"
shortcut_opens_window "$shortcut" ||
    fail "the Start-menu shortcut opened no window: $(tail -c 600 "$work/program.log")"
pass "the Start-menu shortcut opens the installed program's window"

# --- The same version again repairs -----------------------------------------------------------

rm -f "$installed/Qt6Core.dll" "$installed/platforms/qwindows.dll" "$shortcut"
wine msiexec /i "$(winepath -w "$msi")" /qn || fail "installing the same package again ended with an error"
has_all_files "installing the same package again"
[ -f "$shortcut" ] || fail "installing the same package again did not bring the shortcut back"
pass "installing the same package again repairs removed files and the shortcut"

# --- A newer version replaces it ---------------------------------------------------------------

if [ -n "$newer" ]; then
    newer_product=$(property "$newer" ProductCode)
    [ "$newer_product" != "$product" ] || fail "the newer package has the same product code"
    wine msiexec /i "$(winepath -w "$newer")" /qn || fail "the newer package's install ended with an error"
    has_all_files "the upgrade"
    ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the older version is still installed"
    wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$newer_product" \
        >/dev/null 2>&1 || fail "the newer version is not installed"
    pass "$(property "$newer" ProductVersion) replaces $version: one entry, every file there"
    product=$newer_product
    msi=$newer
    uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
fi

# --- Removed without a trace -----------------------------------------------------------------

wine msiexec /x "$(winepath -w "$msi")" /qn || fail "the silent uninstall ended with an error"
[ ! -e "$installed" ] || fail "left behind after uninstalling: $(find "$installed" | head -n 5)"
[ ! -e "$menu" ] || fail "Start-menu folder left behind after uninstalling"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "Settings > Apps entry left behind"
! wine reg query "$own_key" >/dev/null 2>&1 || fail "registry key $own_key left behind"
pass "msiexec /x /qn removes the files, the shortcut, its folder and the registry entries"
