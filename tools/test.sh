#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux tests under CTest,
# then the Windows layer's tests under wine and the fuzz targets, where those are present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash tools/test_sanitizers.sh
if [ -f tools/test_win32.sh ]; then bash tools/test_win32.sh; fi
if [ -f tools/fuzz.sh ]; then bash tools/fuzz.sh; fi
echo "All tests passed."
