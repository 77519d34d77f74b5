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

# Every C++ source keeps the project's format (.clang-format).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SERVER_HOST=127.0.0.1
cmake --build build-test -j"$(nproc)"
offline ctest --test-dir build-test --output-on-failure -j"$(nproc)"
offline bash tools/test_sanitizers.sh
# The Windows executable; the first run fetches Debian's sources, so it runs outside the namespace.
bash tools/build_windows.sh
if [ -f tools/test_win32.sh ]; then offline bash tools/test_win32.sh; fi
if [ -f tools/fuzz.sh ]; then offline bash tools/fuzz.sh; fi
echo "All tests passed."
