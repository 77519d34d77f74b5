#!/usr/bin/env bash
# The Windows tests under wine, through CTest:
# - the Windows layer (src/platform and tests/win32), cross-built here with mingw-w64 into
#   build-win32 and run headless in a fresh wine prefix inside that folder;
# - the whole program's Windows tests (tests/win32_qt), built by tools/build_windows.sh into
#   build-win64 with the program itself, each in a private wine prefix, and the real executable on
#   a private Xvfb display. They run in a network namespace of their own that has nothing but
#   loopback, so that nothing they start (the real executable asks its built-in server host) can
#   reach another address.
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

started=$SECONDS
ctest --test-dir "$build" --output-on-failure -j4
echo "Windows layer tests: $((SECONDS - started)) s"
stop_wine

win64=$root/build-win64
if [ ! -f "$win64/tests/win32_qt/CTestTestfile.cmake" ]; then
    if [ -n "${CI:-}" ]; then
        echo "build-win64 holds no Windows tests of the program: tools/build_windows.sh must run first" >&2
        exit 1
    fi
    echo "Windows tests of the program skipped: build-win64 is not built (bash tools/build_windows.sh)"
    exit 0
fi
started=$SECONDS
run_win64_tests='ctest --test-dir "$1" --output-on-failure -j4'
if unshare --net true 2>/dev/null; then
    unshare --net bash -c 'ip link set lo up && VANTOREL_LOOPBACK_ONLY_NETWORK=1 '"$run_win64_tests" _ "$win64"
else
    echo "no private network namespace here: the tests that run the real executable are skipped" \
        "unless it was built with a loopback server host"
    bash -c "$run_win64_tests" _ "$win64"
fi
echo "Windows tests of the program: $((SECONDS - started)) s"
