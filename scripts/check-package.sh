#!/usr/bin/env bash
# Builds the Debian package from build/, installs it on this machine with apt-get, checks that the
# installed program starts and that its files are where a desktop looks for them, then removes
# it again. Needs root (CI runs it after the tests).
set -euo pipefail
cd "$(dirname "$0")/../build"

# The names and sizes the build was configured with.
[ -f identity.sh ] || { echo "build/identity.sh is missing: configure the build first" >&2; exit 1; }
. ./identity.sh
id=$VANTREL_APP_ID
rm -f "$VANTREL_PACKAGE"_*.deb
cpack -G DEB
deb=$(ls "$VANTREL_PACKAGE"_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Debian 13 names the Qt Core library package libqt6core6t64 (its 64-bit time_t build).
for needed in ffmpeg libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6; do
    grep -Eqw "$needed(t64)?" <<<"$depends" || { echo "package does not depend on $needed"; exit 1; }
done

DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb"
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y "$VANTREL_PACKAGE" >/dev/null' EXIT

files=(
    "$VANTREL_PROGRAM"
    "/usr/share/applications/$id.desktop"
    "/usr/share/metainfo/$id.metainfo.xml"
    "/usr/share/icons/hicolor/scalable/apps/$id.svg"
)
read -ra sizes <<<"$VANTREL_ICON_SIZES"
for size in "${sizes[@]}"; do
    files+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${files[@]}"; do
    [ -f "$f" ] || { echo "missing after install: $f"; exit 1; }
done
desktop-file-validate "/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml"

# The installed program starts and keeps running until it is ended.
QT_QPA_PLATFORM=offscreen "$VANTREL_PROGRAM" &
pid=$!
sleep 3
kill -0 "$pid" || { echo "the installed program did not keep running"; exit 1; }
kill "$pid"
wait "$pid" || true

DEBIAN_FRONTEND=noninteractive apt-get remove -y "$VANTREL_PACKAGE"
trap - EXIT
[ ! -e "$VANTREL_PROGRAM" ] || { echo "program left behind after removal"; exit 1; }
echo "package check passed"
