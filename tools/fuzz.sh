#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang into build-fuzz and runs each one it finds for
# FUZZ_SECONDS (default 60) seconds. Any crash or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j4

shopt -s nullglob
targets=(build-fuzz/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "No fuzz targets found." >&2
    exit 1
fi
for target in "${targets[@]}"; do
    name="$(basename "$target")"
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus" "build-fuzz/artifacts/$name"
    if [ -d "fuzz/seeds/$name" ]; then cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true; fi
    echo "== $name: ${seconds} s"
    "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name/" \
        "$corpus" >"build-fuzz/$name.log" 2>&1 || {
        tail -n 60 "build-fuzz/$name.log" >&2
        echo "$name failed; see build-fuzz/$name.log and build-fuzz/artifacts/$name/" >&2
        exit 1
    }
    grep -E "stat::number_of_executed_units|Done" "build-fuzz/$name.log" | tail -n 2 || true
done
echo "All fuzz targets ran without a crash."
