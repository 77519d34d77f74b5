#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang into build-fuzz and runs every one it finds, side
# by side, for FUZZ_SECONDS (default 60) seconds. Any crash or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$(nproc)"

shopt -s nullglob
targets=(build-fuzz/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "No fuzz targets found." >&2
    exit 1
fi
# The targets run side by side, each for the whole time: on a machine with fewer cores than targets
# each gets a share of them, and the step still takes FUZZ_SECONDS.
run_target() { # target
    local name corpus
    name="$(basename "$1")"
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus" "build-fuzz/artifacts/$name"
    if [ -d "fuzz/seeds/$name" ]; then cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true; fi
    "$1" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name/" \
        "$corpus" >"build-fuzz/$name.log" 2>&1
}
pids=()
for target in "${targets[@]}"; do
    echo "== $(basename "$target"): ${seconds} s"
    run_target "$target" &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    name="$(basename "${targets[$i]}")"
    if wait "${pids[$i]}"; then
        echo "== $name: $(grep -E "stat::number_of_executed_units" "build-fuzz/$name.log" | tail -n 1 || true)"
    else
        tail -n 60 "build-fuzz/$name.log" >&2
        echo "$name failed; see build-fuzz/$name.log and build-fuzz/artifacts/$name/" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "All fuzz targets ran without a crash."
