#!/usr/bin/env bash
# Builds the Debian packages from a clean copy of this checkout, as Debian does, and checks them:
#
#   bash scripts/check-debian-package.sh [OUTPUT_FOLDER]
#
# installs the build dependencies debian/control names and lintian and autopkgtest with apt-get,
# copies the checkout (without build folders and git) into a folder of its own, runs
# "dpkg-buildpackage -us -uc -b" there, with the source package built beside it first, fails on any
# lintian error or warning on either (the informational tags are printed), and runs the
# package's autopkgtest (debian/tests/) against the built package installed on this machine
# ("autopkgtest ... -- null"), which removes nothing afterwards. The packages are left in
# OUTPUT_FOLDER (default build-debian/). Needs root. DEB_BUILD_OPTIONS is passed on: CI gives
# "nocheck", having run every test already; without it the package build runs the quick tests
# of the logic (debian/rules).
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)
out=$(realpath -m "${1:-build-debian}")
[ "$(id -u)" -eq 0 ] || {
    echo "check-debian-package.sh needs root: it installs packages" >&2
    exit 1
}
started=$SECONDS

export DEBIAN_FRONTEND=noninteractive
tools=(build-essential devscripts equivs lintian autopkgtest)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The build dependencies, as a package of their own that apt-get resolves.
(cd /tmp && mk-build-deps --install --remove \
    --tool 'apt-get -y --no-install-recommends' "$checkout/debian/control") >/dev/null

rm -rf "$out"
mkdir -p "$out/src"
tar -c --exclude='./build*' --exclude=./.git --exclude='./obj-*' . | tar -x -C "$out/src"
# The changelog's date stands for the release; a build of a commit takes the commit's time.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi
# The source package first, while the copy is still clean.
(cd "$out" && dpkg-source -b src >/dev/null)
(cd "$out/src" && dpkg-buildpackage -us -uc -b -j"${VANTREL_JOBS:-$(nproc)}")
echo "== built in $((SECONDS - started)) s: $(cd "$out" && ls ./*.deb ./*.dsc | tr '\n' ' ')"

# Errors and warnings fail; the informational tags are shown with the reason lintian gives.
lintian_log=$out/lintian.log
lintian --info --display-info --fail-on error,warning "$out"/*.changes "$out"/*.dsc \
    | tee "$lintian_log" || { echo "lintian: errors or warnings above" >&2; exit 1; }
echo "== lintian: no error and no warning"

autopkgtest --output-dir "$out/autopkgtest" "$out"/vantrel-avi-converter_*.deb "$out/src" -- null
echo "== autopkgtest passed; all in $((SECONDS - started)) s"
