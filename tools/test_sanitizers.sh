#!/usr/bin/env bash
# Builds the library and the Linux tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs them under CTest. Any sanitizer report fails the run: a report ends the
# process that hit it (-fno-sanitize-recover=all, leaks at exit), and every report is also written
# to build-asan/sanitizer-logs, so one from a child process (the program started by a test) counts
# as well. Leaks from inside the system libraries are suppressed in tests/lsan.supp.
# SANITIZER_JOBS sets the build's parallel jobs (default: all cores); SANITIZER_SLOW_UNWIND=1 records whole
# allocation stacks through libraries built without frame pointers (GLib, Qt), slower, for reading
# a leak report.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${SANITIZER_JOBS:-$(nproc)}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# clang: its runtime writes UndefinedBehaviorSanitizer reports to the log folder as well, and its
# "undefined" group includes float-to-integer overflow.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SERVER_HOST=127.0.0.1 -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build build-asan -j"$jobs"

logs="$PWD/build-asan/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
asan_options="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:log_path=$logs/asan"
if [ "${SANITIZER_SLOW_UNWIND:-0}" = 1 ]; then asan_options="$asan_options:fast_unwind_on_malloc=0"; fi
export ASAN_OPTIONS="$asan_options"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

status=0
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" || status=$?

shopt -s nullglob
reports=("$logs"/*)
if [ ${#reports[@]} -gt 0 ]; then
    for report in "${reports[@]}"; do
        echo "== $report" >&2
        cat "$report" >&2
    done
    echo "Sanitizer reports: ${#reports[@]} (see above)." >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "Tests failed under the sanitizers." >&2
    exit "$status"
fi
echo "Sanitizer run: no reports."
