#!/usr/bin/env bash
# Builds and tests this checkout on a fresh Debian release, the way the README says:
#
#   bash scripts/test-on-debian.sh trixie [SCRIPT...]
#
# makes a root file system of that release (mmdebstrap, else debootstrap; mmdebstrap is installed
# when neither is there) from the Debian archive this machine's own apt sources name, so a local
# mirror serves it too ($DEBIAN_MIRROR names another), mounts /proc, /sys, /dev and a /tmp of its
# own in it, copies the checkout in (without build folders and git) and runs "bash
# scripts/test.sh" there as root, then each SCRIPT named (a path in the checkout, such as
# scripts/check-debian-package.sh), with DEB_BUILD_OPTIONS and VANTREL_WERROR passed on.
# Afterwards everything is unmounted and the root file system removed, also when a step fails.
# Needs root. The root file system is made under $CHROOT_PARENT (default /var/tmp).

# The URI of the Debian archive that apt sources name for the release CODENAME: the first source
# of binary packages with that suite, else the first with one of the suites' aliases ("stable",
# "sid", ...), among the one-line entries of LIST and of the *.list files in PARTS and the deb822
# stanzas of the *.sources files there, in the order apt reads them. An archive given as a mirror
# list file (mirror+file:) is the first in that list. Prints nothing when none is found.
#   own_debian_archive CODENAME LIST PARTS
own_debian_archive() {
    local codename=$1 list=$2 parts=$3 files=() file uri
    # apt reads the parts in the order of their names, whatever their kind.
    local LC_ALL=C
    [ -f "$list" ] && files+=("$list")
    if [ -d "$parts" ]; then
        for file in "${parts%/}"/*; do
            case $file in
            *.list | *.sources) [ -f "$file" ] && files+=("$file") ;;
            esac
        done
    fi
    ((${#files[@]})) || return 0
    uri=$(awk -v codename="$codename" '
        function consider(uri, suites,    n, s, i) {
            if (uri == "" || uri ~ /^cdrom:/)
                return
            n = split(suites, s, /[ \t]+/)
            for (i = 1; i <= n; i++) {
                if (s[i] == codename && own == "")
                    own = uri
                if (s[i] ~ /^(oldstable|stable|testing|unstable|sid)$/ && alias == "")
                    alias = uri
            }
        }
        function endStanza(    u) {
            sub(/^[ \t]+/, "", uris)
            split(uris, u, /[ \t]+/)
            if (enabled != "no" && (" " types " ") ~ /[ \t]deb[ \t]/)
                consider(u[1], suites)
            types = uris = suites = enabled = field = ""
        }
        FNR == 1 {
            if (deb822)
                endStanza()
            deb822 = FILENAME ~ /\.sources$/
        }
        # deb822: stanzas of "Field: value" lines, a value going on in lines that begin with a
        # blank, a blank line between stanzas.
        deb822 && /^#/ { next }
        deb822 && /^[ \t]*$/ { endStanza(); next }
        deb822 && /^[ \t]/ {
            if (field == "types") types = types " " $0
            else if (field == "uris") uris = uris " " $0
            else if (field == "suites") suites = suites " " $0
            next
        }
        deb822 {
            field = tolower(substr($0, 1, index($0, ":") - 1))
            value = substr($0, index($0, ":") + 1)
            if (field == "types") types = value
            else if (field == "uris") uris = value
            else if (field == "suites") suites = value
            else if (field == "enabled") { enabled = tolower(value); gsub(/[ \t]/, "", enabled) }
            next
        }
        # One line: deb [ options ] uri suite component...
        {
            sub(/#.*/, "")
            if ($1 != "deb")
                next
            i = 2
            if ($i ~ /^\[/) {
                while (i <= NF && $i !~ /\]$/)
                    i++
                i++
            }
            consider($i, $(i + 1))
        }
        END {
            if (deb822)
                endStanza()
            print (own != "" ? own : alias)
        }' "${files[@]}")
    case $uri in
    mirror+file:*)
        file=$(sed 's|^mirror+file:/*|/|' <<<"$uri")
        uri=$(awk '!/^[ \t]*(#|$)/ { print $1; exit }' "$file" 2>/dev/null || true)
        ;;
    esac
    [ -z "$uri" ] || echo "$uri"
}

# Sourced, as by a test of the function above, it stops here.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

set -euo pipefail
suite=${1:-}
[ -n "$suite" ] || {
    echo "usage: bash scripts/test-on-debian.sh SUITE [SCRIPT...] (for example trixie)" >&2
    exit 2
}
shift
also=("$@")
[ "$(id -u)" -eq 0 ] || {
    echo "test-on-debian.sh needs root: it makes a root file system, mounts in it and enters it" >&2
    exit 1
}
cd "$(dirname "$0")/.."
mirror=${DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    os=$(. /etc/os-release && echo "${ID:-}")
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ "$os" = debian ] || {
        echo "not a Debian machine: name a Debian archive in DEBIAN_MIRROR" >&2
        exit 1
    }
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
    mirror=$(own_debian_archive "$codename" "${list:-}" "${parts:-}")
    [ -n "$mirror" ] || {
        echo "no Debian archive in this machine's apt sources: name one in DEBIAN_MIRROR" >&2
        exit 1
    }
fi
echo "== packages from $mirror"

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
    ${DEB_BUILD_OPTIONS:+DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS"} \
    ${VANTREL_WERROR:+VANTREL_WERROR="$VANTREL_WERROR"} \
    bash -c 'cd /root/checkout && bash scripts/test.sh && for s; do bash "$s"; done' test "${also[@]}"
echo "== tests passed on Debian $suite in $((SECONDS - started)) s"
