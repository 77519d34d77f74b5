#!/usr/bin/env bash
# Builds the Windows x64 release on Debian 12: a static toolchain (OpenSSL's libcrypto, Qt's qtbase and
# Qt SVG, cross-compiled with mingw-w64), then SampVantorel.exe, then dist/SampVantorel-windows-x64.zip.
#
# The toolchain goes into a cache folder outside the clone, named after a digest of the versions and
# options below, so that every clone and every run shares it:
#   ${VANTOREL_WIN64_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/sampvantorel/win64-<digest>}
# It counts as installed when <prefix>/.complete exists; each step is skipped when its result is there.
#
# A missing toolchain is first looked for in an archive of a finished one,
# ../shared/vendor/win64-toolchain-<digest>.tar.xz beside the clone, checked against the SHA256SUMS beside
# it. Qt's files in it name the folder it was built in, so it is used only when that folder is this
# prefix; otherwise the toolchain is built from the sources.
#
#   bash tools/build_windows.sh                 toolchain (when missing), program, dist/
#   bash tools/build_windows.sh --toolchain     only the toolchain
#   bash tools/build_windows.sh --print-prefix  print the toolchain folder and end
#   bash tools/build_windows.sh --pack FILE     write the finished toolchain to the archive FILE
#                                               (.tar.xz) and its digest to SHA256SUMS beside it
#
# Variables: VANTOREL_WIN64_PREFIX (toolchain folder), VANTOREL_WIN64_TOOLCHAIN_ARCHIVE (the archive to
# take the toolchain from), VANTOREL_QTSVG_TARBALL (Qt SVG source tarball, default
# ../shared/vendor/qtsvg-everywhere-src-6.4.2.tar.xz beside the clone), VANTOREL_DEBIAN_MIRROR (where the
# Debian source packages come from), VANTOREL_WIN64_JOBS (parallel jobs, default all cores).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD

mode=all
pack_file=
case "${1:-}" in
"") ;;
--print-prefix) mode=print ;;
--toolchain) mode=toolchain ;;
--pack)
    mode=pack
    pack_file=${2:-}
    ;;
*) mode=usage ;;
esac
if [ "$mode" = usage ] || { [ "$mode" = pack ] && [ -z "$pack_file" ]; }; then
    echo "usage: $0 [--print-prefix | --toolchain | --pack FILE]" >&2
    exit 2
fi

qt_version=6.4.2
openssl_series=3.0
mingw=x86_64-w64-mingw32
jobs=${VANTOREL_WIN64_JOBS:-$(nproc)}
mirror=${VANTOREL_DEBIAN_MIRROR:-http://deb.debian.org}
qtsvg_tarball=${VANTOREL_QTSVG_TARBALL:-$root/../shared/vendor/qtsvg-everywhere-src-$qt_version.tar.xz}
vendor=$root/../shared/vendor
qtsvg_sums=$vendor/SHA256SUMS

# The program links only libcrypto (its ciphers and digests): no shared libraries, loadable modules,
# engines, console prompts or tests.
openssl_options=(mingw64 no-shared no-module no-tests no-ui-console no-engine --libdir=lib)

# The least of qtbase that the program and its Windows tests need, with Qt's own copies of the
# libraries it uses. Direct2D stays on: the DirectWrite font database it brings is needed by the link.
# Debian's tarball has no src/3rdparty/wintab, hence no tablet events.
qt_options=(
    -release -static -static-runtime -opensource -confirm-license
    -xplatform win32-g++
    -nomake examples -nomake tests
    -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz -no-libjpeg
    -no-opengl -no-dbus -no-openssl -no-icu -no-pkg-config -no-feature-vulkan
    -no-feature-sql -no-feature-printsupport -no-feature-concurrent -no-feature-tabletevent
)

compiler_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || echo unknown)
recipe="recipe 1; qt $qt_version; openssl $openssl_series; mingw $compiler_version
openssl: ${openssl_options[*]}
qt: ${qt_options[*]}
qtsvg: $qt_version"
digest=$(printf '%s' "$recipe" | sha256sum | cut -c1-12)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/sampvantorel
prefix=${VANTOREL_WIN64_PREFIX:-$cache_root/win64-$digest}

if [ "$mode" = print ]; then
    echo "$prefix"
    exit 0
fi
archive=${VANTOREL_WIN64_TOOLCHAIN_ARCHIVE:-$vendor/win64-toolchain-$digest.tar.xz}

# Sets cpu_now to the CPU seconds (user and system) that the script's finished child processes have
# used so far. `times` must run in this shell, not in a command substitution: a subshell has no such
# children.
cpu_times=$(mktemp)
trap 'rm -f "$cpu_times"' EXIT
cpu_now=0
read_children_cpu() {
    times >"$cpu_times"
    cpu_now=$(tail -n1 "$cpu_times" | awk '{
        total = 0
        for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
        printf "%d", total }')
}
started=$SECONDS
step_start=0
step_cpu=0
step() {
    step_start=$SECONDS
    read_children_cpu
    step_cpu=$cpu_now
    echo "==> [$(date -u +%H:%M:%S)] $*"
}
step_done() {
    read_children_cpu
    echo "==> $1: done in $((SECONDS - step_start)) s ($((cpu_now - step_cpu)) CPU-seconds," \
        "load $(cut -d' ' -f1-3 /proc/loadavg))"
}
skip() {
    echo "==> $1: already there, skipped"
}

build_root=$prefix.build
apt_dir=$cache_root/apt

# apt-get with a configuration of this script's own: its own deb-src list, lists folder and cache, so
# that the machine's apt sources and state stay as they are.
private_apt() { # apt-get|apt-cache arguments...
    local tool=$1
    shift
    "$tool" -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
        -o APT::Sandbox::User=root "$@"
}

apt_updated=no
apt_update_once() {
    [ "$apt_updated" = no ] || return 0
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local key=/usr/share/keyrings/debian-archive-keyring.gpg
    cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$key] $mirror/debian bookworm main
deb-src [signed-by=$key] $mirror/debian bookworm-updates main
deb-src [signed-by=$key] $mirror/debian-security bookworm-security main
EOF
    private_apt apt-get -q update >>"$build_root/apt.log" 2>&1 || {
        cat "$build_root/apt.log" >&2
        return 1
    }
    apt_updated=yes
}

# Downloads and unpacks Debian's source package (the newest version of the wanted upstream release that
# the archive can hand out) and prints the unpacked folder.
fetch_source() { # package upstream-version-pattern
    local package=$1 pattern=$2 version
    local dir=$build_root/src-$package
    for version in $(private_apt apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        # shellcheck disable=SC2254
        case "$version" in
        $pattern) ;;
        *) continue ;;
        esac
        rm -rf "$dir"
        mkdir -p "$dir"
        if (cd "$dir" && private_apt apt-get -q source "$package=$version" >>"$build_root/apt.log" 2>&1); then
            echo "$version" >"$build_root/$package.version"
            find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
            return 0
        fi
        echo "==> $package $version could not be had, trying an older one" >&2
    done
    cat "$build_root/apt.log" >&2
    echo "no source of Debian's $package matching $pattern could be had" >&2
    return 1
}

# The SHA-256 that a SHA256SUMS file (by default the one beside the file) gives for a file (empty when
# none does).
listed_sha256() { # file [sums]
    local sums=${2:-$(dirname "$1")/SHA256SUMS}
    [ -f "$sums" ] || return 0
    awk -v f="$(basename "$1")" '$2 == f || $2 == "*" f { print $1; exit }' "$sums"
}

# The folder that the toolchain in an archive was built in, as its Qt names it (empty when the archive
# holds no Qt toolchain file). An archive that does not read to its end ends the script.
archive_built_in() { # archive
    local toolchain_file errors
    errors=$(mktemp)
    if ! toolchain_file=$(tar -xJOf "$1" --wildcards --no-wildcards-match-slash '*/lib/cmake/Qt6/qt.toolchain.cmake' 2>"$errors"); then
        echo "toolchain archive $1 could not be unpacked: $(head -n 3 "$errors")" >&2
        rm -f "$errors"
        exit 1
    fi
    rm -f "$errors"
    sed -n 's|^set(__qt_initially_configured_toolchain_file "\(.*\)/share/vantorel/mingw-w64-x86_64.cmake")$|\1|p' \
        <<<"$toolchain_file" | head -n1
}

# Takes the toolchain from the archive when it was made from this recipe for this prefix, and sets
# from_archive=yes. When the toolchain has to be built from the sources instead, it says why and leaves
# from_archive=no; a damaged archive ends the script. The archive is unpacked beside the prefix and
# takes the prefix's name only when whole, so an interrupted unpack never leaves a prefix that counts
# as complete.
from_archive=no
toolchain_from_archive() {
    if [ ! -f "$archive" ]; then
        if [ -n "${VANTOREL_WIN64_TOOLCHAIN_ARCHIVE:-}" ]; then
            echo "toolchain archive not found: $archive (VANTOREL_WIN64_TOOLCHAIN_ARCHIVE)" >&2
            exit 1
        fi
        echo "==> no toolchain archive for this recipe (win64-toolchain-$digest.tar.xz in $vendor): building from the sources"
        return 0
    fi
    local began=$SECONDS want got built_in
    want=$(listed_sha256 "$archive")
    if [ -z "$want" ]; then
        echo "toolchain archive $archive: no SHA-256 for it in $(dirname "$archive")/SHA256SUMS" >&2
        exit 1
    fi
    got=$(sha256sum "$archive" | cut -d' ' -f1)
    if [ "$got" != "$want" ]; then
        echo "toolchain archive $archive is damaged: its SHA-256 $got is not the $want that SHA256SUMS lists" >&2
        exit 1
    fi
    built_in=$(archive_built_in "$archive")
    if [ -z "$built_in" ]; then
        echo "toolchain archive $archive holds no Qt toolchain (lib/cmake/Qt6/qt.toolchain.cmake)" >&2
        exit 1
    fi
    if [ "$(basename "$built_in")" != "win64-$digest" ]; then
        echo "==> the toolchain archive was made from another recipe ($(basename "$built_in"), this one is win64-$digest): building from the sources"
        return 0
    fi
    if [ "$built_in" != "$prefix" ]; then
        echo "==> the toolchain archive was built in $built_in and only works there, not in $prefix: building from the sources"
        return 0
    fi

    local parent unpack
    parent=$(dirname "$prefix")
    mkdir -p "$parent"
    rm -rf "$prefix".unpack-*
    unpack=$(mktemp -d "$prefix.unpack-XXXXXX")
    if ! tar -xJf "$archive" -C "$unpack" --no-same-owner 2>"$unpack.log"; then
        cat "$unpack.log" >&2
        rm -rf "$unpack" "$unpack.log"
        echo "toolchain archive $archive could not be unpacked" >&2
        exit 1
    fi
    rm -f "$unpack.log"
    if [ ! -f "$unpack/win64-$digest/.complete" ]; then
        rm -rf "$unpack"
        echo "toolchain archive $archive holds no finished toolchain win64-$digest (no .complete)" >&2
        exit 1
    fi
    # A prefix without .complete is an unfinished build from the sources: the archive replaces it.
    rm -rf "$prefix"
    mv -T "$unpack/win64-$digest" "$prefix"
    rmdir "$unpack"
    from_archive=yes
    echo "==> toolchain from $archive into $prefix in $((SECONDS - began)) s"
}

# Writes the finished toolchain to an archive that toolchain_from_archive takes, and its digest to the
# SHA256SUMS beside it (replacing the line of an earlier archive of the same name).
pack() { # file
    local file=$1 sums partial
    if [ ! -f "$prefix/.complete" ]; then
        echo "no finished toolchain in $prefix to pack (run: $0 --toolchain)" >&2
        exit 1
    fi
    case "$file" in
    *.tar.xz) ;;
    *)
        echo "the archive's name must end in .tar.xz: $file" >&2
        exit 2
        ;;
    esac
    mkdir -p "$(dirname "$file")"
    partial=$file.partial
    XZ_OPT=${XZ_OPT:--6 -T0} tar -cJf "$partial" -C "$(dirname "$prefix")" --sort=name \
        --owner=0 --group=0 --numeric-owner "$(basename "$prefix")"
    mv -f "$partial" "$file"
    sums="$(dirname "$file")/SHA256SUMS"
    local line
    line="$(sha256sum "$file" | cut -d' ' -f1)  $(basename "$file")"
    if [ -f "$sums" ]; then
        awk -v f="$(basename "$file")" '$2 != f && $2 != "*" f' "$sums" >"$sums.new"
    else
        : >"$sums.new"
    fi
    echo "$line" >>"$sums.new"
    mv -f "$sums.new" "$sums"
    echo "==> $file ($(du -k "$file" | cut -f1) KiB) from $prefix; $line in $sums"
}

toolchain() {
    if [ -f "$prefix/.complete" ]; then
        skip "toolchain $prefix"
        return
    fi
    toolchain_from_archive
    [ "$from_archive" = no ] || return 0
    for tool in $mingw-gcc-posix $mingw-g++-posix $mingw-windres perl ninja dpkg-source; do
        command -v "$tool" >/dev/null || {
            echo "missing $tool: run tools/install_packages.sh" >&2
            exit 1
        }
    done
    echo "==> toolchain into $prefix ($jobs jobs)"
    mkdir -p "$prefix" "$build_root"

    # The toolchain file that Qt's build uses stays in the prefix: Qt's own CMake files refer to it.
    mkdir -p "$prefix/share/vantorel"
    cp cmake/mingw-w64-x86_64.cmake "$prefix/share/vantorel/mingw-w64-x86_64.cmake"

    if [ -f "$prefix/lib/libcrypto.a" ]; then
        skip "OpenSSL libcrypto"
    else
        step "OpenSSL libcrypto: source"
        local src
        apt_update_once
        src=$(fetch_source openssl "$openssl_series.*")
        step_done "OpenSSL source $(cat "$build_root/openssl.version")"
        step "OpenSSL libcrypto: build"
        (
            cd "$src"
            CC=gcc-posix ./Configure "${openssl_options[@]}" --cross-compile-prefix=$mingw- \
                --prefix="$prefix" --openssldir="$prefix/ssl"
            make -j"$jobs" build_libs
            make install_dev
        ) >"$build_root/openssl.log" 2>&1 || {
            tail -n 40 "$build_root/openssl.log"
            exit 1
        }
        cp "$build_root/openssl.version" "$prefix/share/vantorel/"
        rm -rf "$build_root/src-openssl"
        step_done "OpenSSL libcrypto"
    fi

    if [ -f "$prefix/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
        skip "Qt qtbase"
    else
        step "Qt qtbase $qt_version: source"
        local src
        apt_update_once
        src=$(fetch_source qt6-base "$qt_version+*")
        step_done "qtbase source $(cat "$build_root/qt6-base.version")"
        step "Qt qtbase $qt_version: configure and build"
        local build=$build_root/qtbase
        rm -rf "$build"
        mkdir -p "$build"
        (
            cd "$build"
            "$src/configure" -prefix "$prefix" "${qt_options[@]}" -qt-host-path /usr -- \
                -DCMAKE_TOOLCHAIN_FILE="$prefix/share/vantorel/mingw-w64-x86_64.cmake" \
                -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
            cmake --build . --parallel "$jobs"
            cmake --install .
        ) >"$build_root/qtbase.log" 2>&1 || {
            tail -n 60 "$build_root/qtbase.log"
            exit 1
        }
        cp "$build_root/qt6-base.version" "$prefix/share/vantorel/"
        rm -rf "$build" "$build_root/src-qt6-base"
        step_done "Qt qtbase"
    fi

    if [ -f "$prefix/lib/cmake/Qt6SvgWidgets/Qt6SvgWidgetsConfig.cmake" ]; then
        skip "Qt SVG"
    else
        step "Qt SVG $qt_version"
        [ -f "$qtsvg_tarball" ] || {
            echo "Qt SVG source not found: $qtsvg_tarball (set VANTOREL_QTSVG_TARBALL)" >&2
            exit 1
        }
        local want got
        want=$(listed_sha256 "$qtsvg_tarball" "$qtsvg_sums")
        got=$(sha256sum "$qtsvg_tarball" | cut -d' ' -f1)
        if [ -z "$want" ] || [ "$want" != "$got" ]; then
            echo "Qt SVG tarball's SHA-256 $got does not match '$want' in $qtsvg_sums" >&2
            exit 1
        fi
        local build=$build_root/qtsvg
        rm -rf "$build"
        mkdir -p "$build"
        tar -xJf "$qtsvg_tarball" -C "$build"
        (
            cd "$build"
            "$prefix/bin/qt-cmake" -S "qtsvg-everywhere-src-$qt_version" -B build -G Ninja \
                -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
            cmake --build build --parallel "$jobs"
            cmake --install build
        ) >"$build_root/qtsvg.log" 2>&1 || {
            tail -n 60 "$build_root/qtsvg.log"
            exit 1
        }
        rm -rf "$build"
        step_done "Qt SVG"
    fi

    # nlohmann's JSON is header-only: the cross build gets a folder with only its headers and CMake
    # files, as Debian's CMake files beside /usr/include would put the host's headers on its path.
    rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/nlohmann "$prefix/include/nlohmann"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"

    printf '%s\n' "$recipe" >"$prefix/share/vantorel/recipe.txt"
    rm -rf "$build_root"
    touch "$prefix/.complete"
    echo "==> toolchain complete: $(du -sh "$prefix" | cut -f1) in $prefix"
}

# The program, cross-built against the toolchain, in build-win64-release: the release asks the
# real game server.
tests=OFF
[ -f tests/win32_qt/CMakeLists.txt ] && tests=ON
configure() {
    cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64-qt.cmake" \
        -DVANTOREL_WIN64_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "${@:2}" >/dev/null
}
program() {
    step "SampVantorel.exe"
    configure build-win64-release -DVANTOREL_BUILD_TESTS=OFF
    cmake --build build-win64-release --parallel "$jobs" --target SampVantorel
    step_done "SampVantorel.exe"
}

# The Windows tests and a program of their own in build-win64, built against a loopback game
# server, so that nothing they start looks up or asks the real one.
windows_tests() {
    step "the Windows tests in build-win64"
    configure build-win64 -DVANTOREL_BUILD_TESTS=ON -DVANTOREL_SERVER_HOST=127.0.0.1
    cmake --build build-win64 --parallel "$jobs"
    step_done "the Windows tests"
}

# dist/: the stripped executable with the icons beside it (the program finds them in its working
# folder), and the zip a user downloads, which holds both in one folder.
package() {
    step "dist/SampVantorel-windows-x64.zip"
    local dist=$root/dist stage
    rm -rf "$dist"
    mkdir -p "$dist"
    $mingw-strip -o "$dist/SampVantorel.exe" build-win64-release/SampVantorel.exe
    cp -r icons "$dist/icons"
    stage=$(mktemp -d)
    mkdir "$stage/SampVantorel"
    cp -r "$dist/SampVantorel.exe" "$dist/icons" "$stage/SampVantorel/"
    (cd "$stage" && zip -q -X -r "$dist/SampVantorel-windows-x64.zip" SampVantorel)
    rm -rf "$stage"
    bash tools/check_windows_imports.sh "$dist/SampVantorel.exe"
    echo "==> dist/SampVantorel.exe $(du -k "$dist/SampVantorel.exe" | cut -f1) KiB," \
        "dist/SampVantorel-windows-x64.zip $(du -k "$dist/SampVantorel-windows-x64.zip" | cut -f1) KiB"
    step_done "dist"
}

if [ "$mode" = pack ]; then
    pack "$pack_file"
    exit 0
fi
toolchain
[ "$mode" = toolchain ] && exit 0
program
package
[ "$tests" = OFF ] || windows_tests
echo "==> all done in $((SECONDS - started)) s"
