#!/usr/bin/env bash
# Makes what the Windows build needs and that Debian does not ship for Windows: Qt for Windows
# (Core, Gui, Widgets, Test, the Windows platform plugin and the Vista style; shared) and a static
# ffmpeg.exe and ffprobe.exe with LAME for the AVI's MP3 sound. Also installs the Debian packages
# the Windows build and its tests need (MinGW-w64 with posix threads, wine, NSIS, Xvfb, ...).
#
#   eval "$(bash scripts/windows/deps.sh)"
#
# prints VANTREL_WINDOWS_QT=<prefix> and VANTREL_WINDOWS_FFMPEG=<prefix> (with bin/ffmpeg.exe) on
# standard output; everything else goes to standard error.
#
# Each prefix lives under $VANTREL_WINDOWS_DEPS (default ~/.cache/vantrel/windows-deps), named by
# the versions of its Debian sources and a hash of its recipe, and is reused when it is complete.
# Ready-built archives of both (see ../shared/windows/README.md) are used when they are in
# $VANTREL_WINDOWS_ARCHIVES (default ../shared/windows beside this checkout) and their checksums are
# the ones below; otherwise both are built from Debian's source packages of the versions installed
# on this machine, fetched through deb-src entries made from the machine's own apt sources.
#
# Options: --from-source ignores the archives; --qt-configure-only stops the Qt build after its
# configuration (to check the recipe without half an hour of both cores); --packages-only installs
# the Debian packages and stops.
set -euo pipefail
cd "$(dirname "$0")/../.."
checkout=$(pwd)

from_source=false
qt_configure_only=false
packages_only=false
for arg in "$@"; do
    case $arg in
    --from-source) from_source=true ;;
    --qt-configure-only) qt_configure_only=true ;;
    --packages-only) packages_only=true ;;
    *) echo "deps.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

log() { echo "deps.sh: $*" >&2; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

packages=(
    cmake ninja-build make perl python3 xz-utils zip unzip file
    # The cross compilers and their runtime DLLs, with the posix thread model.
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev
    # Debian's Qt is the Windows build's host tools (moc, rcc, uic): its version must be the one
    # the Windows Qt is built from.
    qt6-base-dev qt6-base-dev-tools
    # The host's FFmpeg names the versions to build, makes the test clips and its ffprobe checks
    # the Windows FFmpeg's results; LAME's version comes with it.
    ffmpeg
    # Building from Debian's sources: apt-get source, its signature check and FFmpeg's assembler.
    dpkg-dev gpgv nasm gcc
    # Running and packaging the Windows build; xwininfo sees the windows it opens.
    wine wine64 xvfb xauth x11-utils nsis
    # The MSI (wixl, msibuild, msiinfo), signing and its test (osslsigncode, openssl) and the
    # comparison of two builds (diffoscope).
    msitools wixl osslsigncode openssl diffoscope-minimal
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    $sudo apt-get update >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
        "${missing[@]}" >&2
fi
$packages_only && exit 0

deps=${VANTREL_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel/windows-deps}
archives=${VANTREL_WINDOWS_ARCHIVES:-$checkout/../shared/windows}
mkdir -p "$deps"
deps=$(realpath "$deps")
toolchain=$checkout/cmake/windows/x86_64-w64-mingw32.cmake
jobs=${VANTREL_JOBS:-2}

# The archives and the Debian sources they were made from.
qt_archive=qt-6.4.2-win64-mingw.tar.xz
qt_archive_sha256=f564d9852bf82e333af1cac85b9199dc2bf7cdb35e7ec909b1df978438cda200
qt_archive_version=6.4.2
ffmpeg_archive=ffmpeg-5.1.9-win64-static.tar.xz
ffmpeg_archive_sha256=9a13c08d4be28f74f8bf68ad71653d6b8e73f405a21a6a208c6f0805402a4788

# The Debian source versions of what is installed here (epochs dropped from names only).
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
qt_version=$(source_version qt6-base-dev)
ffmpeg_version=$(source_version ffmpeg)
lame_version=$(source_version libmp3lame0)
upstream() { local v=${1#*:}; echo "${v%%[+-]*}"; }
plain() { echo "${1#*:}"; }

# A recipe's hash: the function that builds it as bash prints it (comments dropped), plus the
# toolchain file it builds with.
recipe_hash() {
    { declare -f "$@"; cat "$toolchain"; } | sha256sum | cut -c1-12
}

archive_matches() {
    local file=$archives/$1
    [ -f "$file" ] && [ "$(sha256sum "$file" | cut -d' ' -f1)" = "$2" ]
}

# Runs "$2 <partial prefix>" and makes the prefix $1 only when that succeeds, so a prefix that
# exists is always complete.
make_prefix() {
    local prefix=$1
    shift
    rm -rf "$prefix.partial"
    mkdir -p "$prefix.partial"
    "$@" "$prefix.partial"
    rm -rf "$prefix"
    mv "$prefix.partial" "$prefix"
}

# --- Debian's sources, through deb-src entries made from the machine's own apt sources --------

apt_root=$deps/apt
apt_opts=(
    -o "Dir::Etc::SourceList=$apt_root/sources.list"
    -o "Dir::Etc::SourceParts=$apt_root/sources.list.d"
    -o "Dir::State::Lists=$apt_root/lists"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
)
sources_ready=false

# Writes the machine's Debian entries for this release (its own suites and their -updates and
# -security) as deb-src entries into a private apt configuration, leaving the machine's alone.
prepare_sources() {
    $sources_ready && return
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { log "cannot tell this Debian release's name"; exit 1; }
    rm -rf "$apt_root"
    mkdir -p "$apt_root/sources.list.d" "$apt_root/lists/partial"
    : >"$apt_root/sources.list"
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v release="$codename" '
            $1 == "deb" {
                plain = $0
                gsub(/\[[^]]*\]/, "", plain)
                split(plain, fields)
                suite = fields[3]
                if (suite == release || index(suite, release "-") == 1) {
                    sub(/^[ \t]*deb/, "deb-src")
                    print
                }
            }' "$file" >>"$apt_root/sources.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v release="$codename" '
            BEGIN { RS = ""; ORS = "\n\n" }
            {
                keep = 0; types = 0; n = split($0, lines, "\n"); out = ""
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^Types:/) { if (line ~ /[ \t]deb([ \t]|$)/) types = 1; line = "Types: deb-src" }
                    if (line ~ /^Suites:/) {
                        m = split(substr(line, 8), suites, /[ \t]+/)
                        for (j = 1; j <= m; j++)
                            if (suites[j] == release || index(suites[j], release "-") == 1) keep = 1
                    }
                    if (line ~ /^Enabled:[ \t]*no/) { keep = 0; break }
                    out = out line "\n"
                }
                if (keep && types) printf "%s\n", out
            }' "$file" >"$apt_root/sources.list.d/$(basename "$file")"
    done
    if ! grep -q 'deb-src\|Types: deb-src' "$apt_root/sources.list" "$apt_root"/sources.list.d/* 2>/dev/null; then
        log "no Debian entry for $codename in this machine's apt sources to fetch sources from"
        exit 1
    fi
    log "fetching the source lists"
    $sudo apt-get "${apt_opts[@]}" update >&2
    sources_ready=true
}

# Fetches and unpacks Debian's source package $1 at version $2 into folder $3; prints the path.
fetch_source() {
    local package=$1 version=$2 into=$3
    prepare_sources
    mkdir -p "$into"
    (cd "$into" && $sudo apt-get "${apt_opts[@]}" source "$package=$version" >&2)
    [ -z "$sudo" ] || $sudo chown -R "$(id -u):$(id -g)" "$into"
    find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1
}

# --- Qt ----------------------------------------------------------------------------------------

build_qt() {
    local prefix=$1 work=$deps/work/qt
    rm -rf "$work"
    local source
    source=$(fetch_source qt6-base "$qt_version" "$work")
    # Two faults of qtbase 6.4 with OpenGL and Direct2D off: dynamic OpenGL stays on without
    # OpenGL (qwindowswindow.cpp fails to compile), and the DirectWrite font database is used
    # whenever directwrite3 is on (qwindows.dll fails to link). Each condition is extended where
    # it is found; a Qt without these faults has nothing to change.
    local win=$source/src/plugins/platforms/windows
    sed -i 's/QT_CONFIG(dynamicgl)$/QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
        "$win/qwindowswindow.cpp"
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
        "$win/qwindowsintegration.cpp"
    local options=(
        -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
        "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DCMAKE_INSTALL_PREFIX=$prefix"
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
        -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
        -DFEATURE_pkg_config=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
        -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
        # Debian's +dfsg tarball drops the tablet header.
        -DFEATURE_tabletevent=OFF
        -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_androiddeployqt=OFF
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
        -DFEATURE_system_doubleconversion=OFF
        -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON
    )
    log "configuring Qt $qt_version for Windows"
    nice cmake -S "$source" -B "$work/build" "${options[@]}" >"$work/configure.log" 2>&1 || {
        tail -n 40 "$work/configure.log" >&2
        return 1
    }
    if $qt_configure_only; then
        log "Qt configured (log: $work/configure.log); stopping before the build as asked"
        return 0
    fi
    log "building Qt (about 30 minutes of two cores)"
    nice cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 || {
        tail -n 40 "$work/build.log" >&2
        return 1
    }
    cmake --install "$work/build" >&2
    x86_64-w64-mingw32-strip --strip-unneeded "$prefix"/bin/*.dll "$prefix"/plugins/*/*.dll
    rm -rf "$work"
}

unpack_qt_archive() {
    tar -xJf "$archives/$qt_archive" -C "$1" --strip-components=1
}

# --- FFmpeg with LAME --------------------------------------------------------------------------

build_ffmpeg() {
    local prefix=$1 work=$deps/work/ffmpeg
    rm -rf "$work"
    local lame_source ffmpeg_source lame=$work/lame-prefix
    lame_source=$(fetch_source lame "$lame_version" "$work")
    ffmpeg_source=$(fetch_source ffmpeg "$ffmpeg_version" "$work")

    log "building LAME $lame_version for Windows"
    (cd "$lame_source" &&
        nice ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
            --prefix="$lame" --disable-shared --enable-static --disable-frontend \
            --disable-decoder &&
        nice make -j"$jobs" && make install) >"$work/lame.log" 2>&1 || {
        tail -n 40 "$work/lame.log" >&2
        return 1
    }

    # What a user's common files need to be read, the AVI's encoders, the file protocol and the
    # lavfi sources the tests make clips with. Without the three raw video demuxers the video of
    # .mpg and VOB files is taken for MP3 and dropped; without -static the programs need
    # libwinpthread-1.dll beside them.
    local options=(
        --enable-cross-compile --target-os=mingw32 --arch=x86_64
        --cross-prefix=x86_64-w64-mingw32- --cc=x86_64-w64-mingw32-gcc-posix
        --cxx=x86_64-w64-mingw32-g++-posix
        --pkg-config=false --enable-static --disable-shared --disable-autodetect
        --disable-everything --disable-doc --disable-debug --disable-network --disable-ffplay
        --enable-ffmpeg --enable-ffprobe
        "--extra-cflags=-I$lame/include" "--extra-ldflags=-L$lame/lib -static"
        --enable-libmp3lame
        --enable-encoder=mpeg4,pcm_s16le,libmp3lame,ac3
        --enable-decoder=h264,mpeg4,flv,vp8,vp9,mpeg1video,mpeg2video,aac,mp3,mp3float,opus,vorbis,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s32le,pcm_f32le,pcm_u8,rawvideo,wrapped_avframe,ac3,mp2,mp2float
        --enable-parser=h264,mpeg4video,mpegvideo,mpegaudio,aac,vp8,vp9,opus,vorbis,ac3
        --enable-demuxer=mov,matroska,flv,avi,mpegps,mpegts,ogg,mp3,wav,mpegvideo,m4v,h264,ac3
        --enable-muxer=avi --enable-protocol=file,pipe --enable-indev=lavfi
        --enable-filter=scale,format,null,anull,aresample,aformat,testsrc,sine,setpts,fps,trim,atrim,buffer,buffersink,abuffer,abuffersink
    )
    log "building FFmpeg $ffmpeg_version for Windows"
    (cd "$ffmpeg_source" &&
        nice ./configure --prefix="$prefix" "${options[@]}" &&
        nice make -j"$jobs" && make install) >"$work/ffmpeg.log" 2>&1 || {
        tail -n 40 "$work/ffmpeg.log" >&2
        return 1
    }
    rm -rf "$prefix/include" "$prefix/lib" "$prefix/share" "$work"
}

unpack_ffmpeg_archive() {
    mkdir -p "$1/bin"
    tar -xJf "$archives/$ffmpeg_archive" -C "$1/bin" ffmpeg.exe ffprobe.exe
}

# --- Choosing and making the prefixes ----------------------------------------------------------

if ! $from_source && [ "$(upstream "$qt_version")" = "$qt_archive_version" ] &&
    archive_matches "$qt_archive" "$qt_archive_sha256"; then
    qt_prefix=$deps/qt-$(plain "$qt_version")-archive-${qt_archive_sha256:0:12}
    qt_make=unpack_qt_archive
else
    qt_prefix=$deps/qt-$(plain "$qt_version")-$(recipe_hash build_qt fetch_source prepare_sources)
    qt_make=build_qt
fi
if ! $from_source && archive_matches "$ffmpeg_archive" "$ffmpeg_archive_sha256"; then
    ffmpeg_prefix=$deps/ffmpeg-archive-${ffmpeg_archive_sha256:0:12}
    ffmpeg_make=unpack_ffmpeg_archive
else
    ffmpeg_prefix=$deps/ffmpeg-$(plain "$ffmpeg_version")-lame-$(plain "$lame_version")-$(
        recipe_hash build_ffmpeg fetch_source prepare_sources)
    ffmpeg_make=build_ffmpeg
fi

if [ -d "$qt_prefix" ]; then
    log "Qt for Windows: $qt_prefix (made before)"
elif $qt_configure_only && [ "$qt_make" = build_qt ]; then
    build_qt "$deps/qt-configure-check"
    rm -rf "$deps/qt-configure-check"
else
    log "Qt for Windows: making $qt_prefix ($qt_make)"
    make_prefix "$qt_prefix" "$qt_make"
fi
if [ -d "$ffmpeg_prefix" ]; then
    log "FFmpeg for Windows: $ffmpeg_prefix (made before)"
else
    log "FFmpeg for Windows: making $ffmpeg_prefix ($ffmpeg_make)"
    make_prefix "$ffmpeg_prefix" "$ffmpeg_make"
fi

[ -d "$qt_prefix" ] && echo "VANTREL_WINDOWS_QT=$qt_prefix"
echo "VANTREL_WINDOWS_FFMPEG=$ffmpeg_prefix"
