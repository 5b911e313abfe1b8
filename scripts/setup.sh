#!/usr/bin/env bash
# Installs what building, running, testing and benchmarking the converter needs on Debian 12 or
# Debian 13 (the packages have the same names on both), then configures and builds it in build/:
# everything, the tests and benchmarks with it. Safe to run again.
#
#   bash scripts/setup.sh [--packages-only | --program-only]
#
# With --packages-only it stops after the packages (scripts/bench.sh builds what it needs itself);
# with --program-only it builds the program and what it needs at run time, not the tests
# (scripts/start.sh). VANTREL_WERROR=ON in the environment builds with warnings as errors, as CI
# does.
set -euo pipefail
cd "$(dirname "$0")/.."
what=all
case ${1:-} in
"") ;;
--packages-only) what=packages ;;
--program-only) what=program ;;
*)
    echo "setup.sh: unknown option $1" >&2
    exit 2
    ;;
esac

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    ffmpeg
    # The desktop pieces' tests start buses of their own (dbus-daemon), put fake desktop services
    # written with Qt D-Bus on them and watch them (dbus-monitor); dbus-run-session runs the
    # program on a private bus by hand.
    dbus-daemon dbus-bin
    # The window's designed Windows faces are matched by these (see ui/mainlook.cpp).
    fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
    # scripts/render-icons.sh
    librsvg2-bin python3
    dpkg-dev file desktop-file-utils appstream
    clang libclang-rt-dev clang-format
    # Gives sanitizer reports (scripts/test-sanitized.sh) file names and lines.
    llvm
    # An exFAT card through FUSE, which can neither swap two names nor link, that the output's
    # files are tested on (as root; losetup is util-linux's).
    exfatprogs exfat-fuse
    # The X server without a screen that scripts/bench.sh times the window's start-up on, and that
    # a test starts the whole program on, where Qt's accessibility bridge joins the session bus.
    xvfb
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "$what" = packages ] && exit 0
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VANTREL_WERROR:+-DVANTREL_WERROR=$VANTREL_WERROR}
if [ "$what" = program ]; then
    # On Windows the program's target brings its encoder guard with it.
    cmake --build build --parallel "$(nproc)" --target vantrel-avi-converter
else
    cmake --build build --parallel "$(nproc)"
fi
