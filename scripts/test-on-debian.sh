#!/usr/bin/env bash
# Builds and tests this checkout on a fresh Debian release, the way the README says:
#
#   bash scripts/test-on-debian.sh trixie
#
# makes a root file system of that release from Debian's archive (mmdebstrap, else debootstrap;
# mmdebstrap is installed when neither is there), mounts /proc, /sys, /dev and a /tmp of its own
# in it, copies the checkout in (without build folders and git) and runs "bash scripts/test.sh"
# there as root. Afterwards everything is unmounted and the root file system removed, also when
# a step fails. Needs root. The root file system is made under $CHROOT_PARENT (default /var/tmp),
# from $DEBIAN_MIRROR (default http://deb.debian.org/debian).
set -euo pipefail
suite=${1:-}
[ -n "$suite" ] || { echo "usage: bash scripts/test-on-debian.sh SUITE (for example trixie)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || {
    echo "test-on-debian.sh needs root: it makes a root file system, mounts in it and enters it" >&2
    exit 1
}
cd "$(dirname "$0")/.."
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if ! command -v mmdebstrap >/dev/null && ! command -v debootstrap >/dev/null; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
fi

root=$(mktemp -d "${CHROOT_PARENT:-/var/tmp}/vantrel-$suite.XXXXXX")
mounts=()
cleanup() {
    local status=$?
    local m
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        m=${mounts[i]}
        umount -R "$m" 2>/dev/null || umount -R -l "$m" || true
    done
    # Never remove anything while something is still mounted below the root file system: with
    # /dev bound in, that would reach the machine's own devices.
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "left $root in place: something is still mounted below it" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== making a Debian $suite root file system in $root"
started=$SECONDS
if command -v mmdebstrap >/dev/null; then
    mmdebstrap --variant=apt "$suite" "$root" "$mirror"
else
    debootstrap --variant=minbase "$suite" "$root" "$mirror"
fi
echo "== root file system made in $((SECONDS - started)) s"

mount_in() {
    mkdir -p "$root/$1"
    mounts+=("$root/$1")
    shift
    mount "$@"
}
mount_in proc -t proc proc "$root/proc"
mount_in sys -t sysfs sysfs "$root/sys"
mount_in dev --rbind /dev "$root/dev"
# Unmounting it later must not take the machine's own /dev mounts with it.
mount --make-rslave "$root/dev"
mount_in tmp -t tmpfs -o mode=1777 tmpfs "$root/tmp"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mkdir -p "$root/root/checkout"
tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$root/root/checkout"

echo "== bash scripts/test.sh on Debian $suite"
started=$SECONDS
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${QT_QPA_PLATFORM:+QT_QPA_PLATFORM=$QT_QPA_PLATFORM} \
    bash -c 'cd /root/checkout && bash scripts/test.sh'
echo "== tests passed on Debian $suite in $((SECONDS - started)) s"
