#!/usr/bin/env bash
# tools/build_windows.sh takes a missing Windows toolchain from an archive of a finished one: only an
# archive that SHA256SUMS vouches for, only in the folder it was built in, and never leaving a prefix
# that counts as complete when the archive is damaged or an unpack was cut short.
#
# The toolchain here is a small stand-in, packed with the script's own --pack, in a private HOME.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/tools/build_windows.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset XDG_CACHE_HOME VANTOREL_WIN64_PREFIX VANTOREL_WIN64_TOOLCHAIN_ARCHIVE

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

prefix=$(bash "$script" --print-prefix)
digest=${prefix##*/win64-}
[ "$prefix" = "$HOME/.cache/sampvantorel/win64-$digest" ] || fail "prefix $prefix is not under the default cache folder"

# The archive kept beside the clone is the one this recipe names: a change of the recipe (or of the
# mingw compiler) that is not followed by a new archive makes every fresh machine build from the sources.
vendor=$(dirname "$script")/../../shared/vendor
if compgen -G "$vendor/win64-toolchain-*.tar.xz" >/dev/null; then
    [ -f "$vendor/win64-toolchain-$digest.tar.xz" ] ||
        fail "no archive in shared/vendor for this recipe's digest $digest: $(ls "$vendor" | grep win64-toolchain | tr '\n' ' ')"
fi

# A stand-in toolchain as a finished build leaves it: Qt's toolchain file names the prefix.
make_toolchain() { # folder
    mkdir -p "$1/lib/cmake/Qt6" "$1/share/vantorel" "$1/bin"
    printf 'set(__qt_initially_configured_toolchain_file "%s/share/vantorel/mingw-w64-x86_64.cmake")\n' "$1" \
        >"$1/lib/cmake/Qt6/qt.toolchain.cmake"
    head -c 200000 /dev/urandom >"$1/bin/payload"
    touch "$1/.complete"
}
make_toolchain "$prefix"
archives=$work/archives
out=$(bash "$script" --pack "$archives/win64-toolchain-$digest.tar.xz" 2>&1) || fail "--pack failed: $out"
archive=$archives/win64-toolchain-$digest.tar.xz
grep -q "  win64-toolchain-$digest.tar.xz\$" "$archives/SHA256SUMS" || fail "--pack wrote no SHA256SUMS line"
(cd "$archives" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not check"
payload_sum=$(sha256sum <"$prefix/bin/payload")
rm -rf "$prefix"

# toolchain_takes <archive>: runs the toolchain step with that archive; prints its output.
toolchain_takes() {
    VANTOREL_WIN64_TOOLCHAIN_ARCHIVE=$1 bash "$script" --toolchain 2>&1
}
no_complete_prefix() { # what
    [ ! -e "$prefix/.complete" ] || fail "$1: a prefix that counts as complete was left"
    if compgen -G "$prefix.unpack-*" >/dev/null; then fail "$1: an unpack folder was left"; fi
}

# A damaged archive is an error that names the damage, and nothing is unpacked.
damaged=$work/damaged
mkdir -p "$damaged"
cp "$archive" "$damaged/"
cp "$archives/SHA256SUMS" "$damaged/"
damaged_archive=$damaged/$(basename "$archive")
size=$(stat -c %s "$damaged_archive")
printf '\x55' | dd of="$damaged_archive" bs=1 seek=$((size / 2)) conv=notrunc status=none
if out=$(toolchain_takes "$damaged_archive"); then
    fail "an archive with a changed byte was taken: $out"
else
    grep -q "is damaged: its SHA-256" <<<"$out" || fail "no clear message for a changed byte: $out"
fi
no_complete_prefix "changed byte"

# An archive that SHA256SUMS vouches for but that does not unpack (cut short when it was made) leaves
# neither a prefix nor its unpack folder.
truncate -s $((size - 4096)) "$damaged_archive"
echo "$(sha256sum "$damaged_archive" | cut -d' ' -f1)  $(basename "$damaged_archive")" >"$damaged/SHA256SUMS"
if out=$(toolchain_takes "$damaged_archive"); then
    fail "an archive cut short was taken: $out"
else
    grep -q "could not be unpacked" <<<"$out" || fail "no clear message for an archive cut short: $out"
fi
no_complete_prefix "archive cut short"

# An unpack that fails part-way (here a full disk) leaves neither a prefix nor its unpack folder, though
# the part already written holds .complete.
if unshare --mount true 2>/dev/null; then
    mkdir -p "$HOME/.cache"
    out=$(unshare --mount bash -c '
        mount -t tmpfs -o size=96k tmpfs "$HOME/.cache" || exit 3
        VANTOREL_WIN64_TOOLCHAIN_ARCHIVE=$1 bash "$2" --toolchain 2>&1 && echo "taken"
        find "$HOME/.cache" -name .complete -o -name "*.unpack-*" | sed "s/^/left: /"' _ "$archive" "$script") || true
    grep -q "could not be unpacked" <<<"$out" || fail "no clear message for an unpack that failed part-way: $out"
    ! grep -q '^taken$' <<<"$out" || fail "an unpack that failed part-way counted as done: $out"
    ! grep -q '^left: ' <<<"$out" || fail "an unpack that failed part-way left files behind: $out"
else
    echo "SKIP: no mount namespace here for the full-disk unpack"
fi

# An unpack that was cut short (its folder already holds .complete, as the archive's order has it) and a
# build from the sources that stopped half-way are neither taken as the toolchain: the archive replaces
# both, whole.
mkdir -p "$prefix.unpack-Ab12Cd/win64-$digest" "$prefix/lib"
touch "$prefix.unpack-Ab12Cd/win64-$digest/.complete" "$prefix/lib/libcrypto.a"
if out=$(toolchain_takes "$archive"); then
    grep -q "^==> toolchain from $archive into $prefix in [0-9]* s\$" <<<"$out" || fail "no line for the archive: $out"
    [ -f "$prefix/.complete" ] || fail "the toolchain from the archive is not complete"
    [ "$(sha256sum <"$prefix/bin/payload")" = "$payload_sum" ] || fail "the unpacked toolchain differs from the packed one"
    [ ! -e "$prefix/lib/libcrypto.a" ] || fail "the half-built prefix's files were kept"
    if compgen -G "$prefix.unpack-*" >/dev/null; then fail "the cut-short unpack folder was left"; fi
else
    fail "the archive was not taken: $out"
fi
out=$(toolchain_takes "$archive") || fail "a second run failed: $out"
grep -q "already there, skipped" <<<"$out" || fail "a complete toolchain was not kept: $out"

# Built in another folder, the archive is not used there: the script says so and goes on to build from
# the sources, which stops at once here because the mingw compiler is hidden from it.
rm -rf "$prefix"
other=$work/other/win64-$digest
make_toolchain "$other"
other_archive=$work/other-archive/win64-toolchain-$digest.tar.xz
VANTOREL_WIN64_PREFIX=$other bash "$script" --pack "$other_archive" >/dev/null
rm -rf "$other"
tools=$work/path
mkdir -p "$tools"
ln -s /usr/bin/* "$tools"/
rm -f "$tools"/x86_64-w64-mingw32-*
out=$(PATH=$tools toolchain_takes "$other_archive") && fail "a toolchain built in another folder was taken: $out"
grep -q "was built in $other and only works there, not in $prefix: building from the sources" <<<"$out" ||
    fail "no line on an archive built elsewhere: $out"
grep -q "missing x86_64-w64-mingw32-gcc-posix" <<<"$out" || fail "it did not go on to the build from the sources: $out"
no_complete_prefix "archive built elsewhere"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "toolchain archive: all cases passed"
