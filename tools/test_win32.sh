#!/usr/bin/env bash
# Cross-builds the Windows layer (src/platform and tests/win32) with mingw-w64 into build-win32 and
# runs its tests under wine, headless, in a fresh wine prefix inside that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win32

export WINEPREFIX=$build/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The prefix's wine server goes at the end, also when a step fails.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

stop_wine
rm -rf "$WINEPREFIX"
mkdir -p "$build"
setup_log=$build/wine-setup.log
: >"$setup_log"

# Making the prefix takes a while; it runs while the build runs.
wineboot --init >>"$setup_log" 2>&1 &
boot=$!

cmake -S tests/win32 -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j4

if ! wait "$boot"; then
    cat "$setup_log"
    echo "wineboot failed" >&2
    exit 1
fi
{
    # No X server: the null graphics driver still gives windows, focus, minimising and messages.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f
    # A crashing test must end, not wait for someone to close a crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    wine winecfg -v win10
    wineserver -w
} >>"$setup_log" 2>&1

ctest --test-dir "$build" --output-on-failure -j4
