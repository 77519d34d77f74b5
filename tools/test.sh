#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux tests under CTest,
# then the Windows layer's tests under wine and the fuzz targets, where those are present.
#
# The tests reach nothing but loopback: they run in a network namespace of their own in which only
# `lo` exists, and the test build queries a loopback game server instead of the real one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh

# Runs a command in a private network namespace with only the loopback interface up.
offline() {
    local enter=(unshare --net)
    [ "$(id -u)" -eq 0 ] || enter=(unshare --user --map-root-user --net)
    "${enter[@]}" -- bash -c '
        set -euo pipefail
        ip link set lo up
        interfaces=$(ip -o link show | awk -F": " "{print \$2}" | tr "\n" " ")
        if [ "$interfaces" != "lo " ]; then
            echo "network namespace is not private (interfaces: $interfaces)" >&2
            exit 1
        fi
        exec "$@"' offline "$@"
}

# Each step says how long it took, and the run ends with all of them.
timings=()
timed() { # name command...
    local name=$1 began=$SECONDS
    shift
    echo "==> [$(date -u +%H:%M:%S)] $name"
    "$@"
    timings+=("$(printf '%6d s  %s' $((SECONDS - began)) "$name")")
    echo "==> $name: $((SECONDS - began)) s"
}
format_check() { git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; }
linux_build() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SERVER_HOST=127.0.0.1
    cmake --build build-test -j"$(nproc)"
}

started=$SECONDS
# Every C++ source keeps the project's format (.clang-format).
timed "format check" format_check
timed "Linux build (build-test)" linux_build
timed "Linux tests (CTest)" offline ctest --test-dir build-test --output-on-failure -j"$(nproc)"
timed "sanitizer build and tests (build-asan)" offline bash tools/test_sanitizers.sh
# The Windows executable; the first run fetches Debian's sources, so it runs outside the namespace.
timed "Windows toolchain, executable and test programs" bash tools/build_windows.sh
if [ -f tools/test_win32.sh ]; then timed "Windows tests under wine" offline bash tools/test_win32.sh; fi
if [ -f tools/fuzz.sh ]; then timed "fuzz targets" offline bash tools/fuzz.sh; fi
echo "Steps:"
printf '%s\n' "${timings[@]}"
printf '%6d s  all\n' $((SECONDS - started))
echo "All tests passed."
