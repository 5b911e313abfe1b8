#!/usr/bin/env bash
# The Windows build, made and tested on Debian:
#
#   bash scripts/windows/test.sh
#
# sets up the dependencies (scripts/windows/deps.sh: Debian's packages, Qt for Windows and the
# shipped FFmpeg), cross-builds the program and its Windows tests into build-windows/ (or
# $BUILD_DIR), builds the portable zip and the installer, and runs under wine, on an Xvfb of its
# own: the Windows tests (their results in build-windows/wine-results/), the program from the
# unpacked zip, the installer's silent install and its uninstaller, and the MSI's install, repair,
# upgrade and removal through msiexec. Needs root or sudo for the
# packages. Fails when anything fails; prints the time of each part. VANTREL_WERROR=ON in the
# environment builds with warnings as errors, as CI does.
set -euo pipefail
cd "$(dirname "$0")/../.."
checkout=$(pwd)
build=$(realpath -m "${BUILD_DIR:-build-windows}")
jobs=${VANTREL_JOBS:-2}
started=$SECONDS
part_started=$SECONDS
part() {
    echo "== $1 ($((SECONDS - part_started)) s)"
    part_started=$SECONDS
}

deps=$(bash scripts/windows/deps.sh)
eval "$deps"
[ -n "${VANTREL_WINDOWS_QT:-}" ] && [ -n "${VANTREL_WINDOWS_FFMPEG:-}" ] || {
    echo "scripts/windows/deps.sh gave no Qt or FFmpeg for Windows" >&2
    exit 1
}
part "dependencies ready: Qt $VANTREL_WINDOWS_QT, FFmpeg $VANTREL_WINDOWS_FFMPEG"

nice cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_TOOLCHAIN_FILE=$VANTREL_WINDOWS_QT/lib/cmake/Qt6/qt.toolchain.cmake" \
    "-DQT_CHAINLOAD_TOOLCHAIN_FILE=$checkout/cmake/windows/x86_64-w64-mingw32.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "-DVANTREL_WINDOWS_FFMPEG=$VANTREL_WINDOWS_FFMPEG" \
    ${VANTREL_WERROR:+-DVANTREL_WERROR=$VANTREL_WERROR} >/dev/null
nice cmake --build "$build" --parallel "$jobs"
part "cross-built into $build"

program=$build/vantrel-avi-converter.exe
packages=()
if [ -f "$program" ]; then
    rm -f "$build"/vantrel-avi-converter-*-win64.{zip,exe}
    (cd "$build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
    nice cmake --build "$build" --target msi msi-next-version >/dev/null
    packages=("$build"/vantrel-avi-converter-*-win64.zip "$build"/vantrel-avi-converter-*-win64.exe)
    msi=$(ls "$build"/vantrel-avi-converter-*-win64.msi)
    part "packaged: ${packages[*]##*/}"
else
    echo "no Windows program was built (the window needs its Windows desktop pieces): no packages"
fi

# --- wine on an X server of its own --------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-wine.XXXXXX")
xvfb=""
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: nothing of ours needs them, and their installers would wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    local status=$?
    wineserver -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

display_file=$work/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"
# One wineserver for the whole run, started first: a cold start costs each program 2 s.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
part "wine prefix $WINEPREFIX on display $DISPLAY"

# The tests find Qt's and MinGW's DLLs through wine's PATH; the packaged program needs none of it.
windows_path() { winepath -w "$1" 2>/dev/null; }
mingw_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
test_path="$(windows_path "$VANTREL_WINDOWS_QT/bin")"
for folder in "${mingw_runtime[@]}"; do
    test_path+=";$(windows_path "$folder")"
done

status=0
WINEPATH=$test_path QT_PLUGIN_PATH="$(windows_path "$VANTREL_WINDOWS_QT/plugins")" \
    python3 scripts/windows/run-tests.py "$build" "$build/wine-results" || status=1
part "Windows tests run under wine"

if ((${#packages[@]})); then
    bash scripts/windows/check-packages.sh "${packages[@]}" || status=1
    part "zip and installer checked under wine"
    bash scripts/windows/check-msi.sh "$msi" "$(ls "$build"/msi-next/*.msi)" || status=1
    part "MSI checked under wine"
    bash scripts/windows/check-signing.sh "$build" || status=1
    part "signing checked with a throwaway certificate"
fi

echo "Windows build and tests took $((SECONDS - started)) s"
exit "$status"
