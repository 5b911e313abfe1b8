#!/usr/bin/env bash
# Checks that the program's Debian package and its Windows zip are the same bytes however they
# are built:
#
#   bash scripts/check-reproducible.sh [--deb-only | --windows-only]
#
# clones the commit checked out here twice, into folders of different names and depths, and
# builds the program's targets only (no tests) in each: the Debian package with
# "dpkg-buildpackage -b" (DEB_BUILD_OPTIONS=nocheck) and the Windows zip cross-built with the
# dependencies of scripts/windows/deps.sh. The second build runs later, with another umask, time
# zone and locale. SOURCE_DATE_EPOCH is the commit's time in both. The two .deb files and the two
# zips must be byte-identical; where they are not, diffoscope shows how and the check fails.
# Uncommitted changes are not built. Needs the packages scripts/check-debian-package.sh and
# scripts/windows/deps.sh install (diffoscope-minimal among them).
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)
what=${1:-all}
jobs=${VANTREL_JOBS:-$(nproc)}
started=$SECONDS
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "note: uncommitted changes are not part of the builds; $commit is built" >&2

work=$(mktemp -d "${CHECK_PARENT:-/var/tmp}/vantrel-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
first=$work/first
second=$work/a/much/deeper/second-build

if [ "$what" != --deb-only ]; then
    deps=$(bash scripts/windows/deps.sh)
    eval "$deps"
fi

# build FOLDER: clones the commit into FOLDER/src and leaves FOLDER/out/*.deb and *.zip.
build() {
    local folder=$1 src=$1/src
    mkdir -p "$folder/out"
    git clone -q --no-hardlinks "$checkout" "$src"
    git -C "$src" checkout -q "$commit"
    rm -rf "$src/.git"
    if [ "$what" != --windows-only ]; then
        (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
            dpkg-buildpackage -us -uc -b >"$folder/deb.log" 2>&1) ||
            { tail -n 40 "$folder/deb.log"; return 1; }
        cp "$folder"/vantrel-avi-converter_*.deb "$folder/out/"
    fi
    if [ "$what" != --deb-only ]; then
        local build=$folder/windows
        {
            cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
                "-DCMAKE_TOOLCHAIN_FILE=$VANTREL_WINDOWS_QT/lib/cmake/Qt6/qt.toolchain.cmake" \
                "-DQT_CHAINLOAD_TOOLCHAIN_FILE=$src/cmake/windows/x86_64-w64-mingw32.cmake" \
                -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
                "-DVANTREL_WINDOWS_FFMPEG=$VANTREL_WINDOWS_FFMPEG" &&
                cmake --build "$build" --parallel "$jobs" \
                    --target vantrel-avi-converter vantrel-encoder-guard &&
                (cd "$build" && cpack -G ZIP)
        } >"$folder/windows.log" 2>&1 || { tail -n 40 "$folder/windows.log"; return 1; }
        cp "$build"/vantrel-avi-converter-*-win64.zip "$folder/out/"
    fi
}

echo "== first build of $commit in $first"
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 build "$first")
echo "== first build took $((SECONDS - started)) s"
# Another second on the clock at the least, whatever the first build took.
sleep 2
echo "== second build in $second"
(umask 077 && TZ=Pacific/Kiritimati LC_ALL=C build "$second")
echo "== both builds took $((SECONDS - started)) s"

status=0
for f in "$first"/out/*; do
    name=$(basename "$f")
    if cmp -s "$f" "$second/out/$name"; then
        echo "PASS   : $name is the same in both builds ($(sha256sum <"$f" | cut -c1-16))"
    else
        echo "FAIL!  : $name differs between the builds:"
        diffoscope --no-progress "$f" "$second/out/$name" | head -n 200 || true
        status=1
    fi
done
exit "$status"
