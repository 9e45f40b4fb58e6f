#!/bin/sh
# Installs what is missing, then checks the program four ways, each stage in its own
# build folder under build/:
#   release  the whole test suite, optimised;
#   asan     the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer;
#   fuzz     every libFuzzer target (clang, ASan+UBSan) for a bounded time on its seeds;
#   tsan     the two-phone call tests and the hostile-peer suite (labels "twophone",
#            "hostile") under ThreadSanitizer.
# Every stage builds with warnings as errors, and tools/check-includes.sh checks first that
# each folder includes only what it may. Any failure, sanitizer report, leak, fuzzer crash
# or fuzzer time-out fails the run.
# Give stage names as arguments to run only those stages (e.g. tools/test.sh fuzz).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
tools/install-deps.sh
tools/check-includes.sh

jobs=$(nproc 2>/dev/null || echo 2)
# Seconds each fuzz target runs; the four targets take a few minutes in all.
fuzz_seconds=${VORMA_FUZZ_SECONDS:-35}
tsan_labels="twophone|hostile"

sanitizer_options() {
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
}

run_suite() {
    dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DVORMA_WERROR=ON "$@" >/dev/null
    cmake --build "$dir"
    # Under a private sound server with null devices, for the tests that open real ones.
    tools/with-sound-server.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

stage_release() {
    run_suite build/release -DCMAKE_BUILD_TYPE=Release
}

stage_asan() {
    (sanitizer_options
     run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMA_SANITIZE=address,undefined \
         -DVORMA_BUILD_BENCH=OFF)
}

# Runs one fuzz target over a copy of its seeds (libFuzzer adds what it finds to the
# copy, never to the committed corpus); stops on the first crash, leak or slow input.
run_fuzzer() {
    binary=$1 corpus=$2
    work=build/fuzz/runs/$(basename "$binary")
    rm -rf "$work"
    mkdir -p "$work/corpus"
    cp -R "$corpus"/. "$work/corpus/"
    echo "fuzzing $(basename "$binary") for ${fuzz_seconds}s"
    if ! (sanitizer_options
          "$binary" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
              -malloc_limit_mb=1024 -detect_leaks=1 -print_final_stats=1 \
              -artifact_prefix="$work/" "$work/corpus") >"$work/log" 2>&1; then
        tail -n 80 "$work/log"
        echo "fuzz target $(basename "$binary") failed; the input is in $work/" >&2
        return 1
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/log" || true
}

stage_fuzz() {
    CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORMA_FUZZ=ON -DVORMA_SANITIZE=address,undefined -DVORMA_BUILD_BENCH=OFF -DVORMA_WERROR=ON >/dev/null
    cmake --build build/fuzz --target vorma_fuzzers
    while read -r binary corpus; do
        run_fuzzer "$binary" "$corpus" || return 1
    done <build/fuzz/fuzz-targets.txt
}

stage_tsan() {
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMA_SANITIZE=thread \
        -DVORMA_BUILD_BENCH=OFF -DVORMA_WERROR=ON >/dev/null
    # Test names are their executables' target names: build just those.
    targets=$(ctest --test-dir build/tsan -N -L "$tsan_labels" | sed -n 's/^ *Test *#[0-9]*: //p')
    [ -n "$targets" ] || { echo "no test carries the labels $tsan_labels" >&2; return 1; }
    # shellcheck disable=SC2086
    cmake --build build/tsan --target $targets
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp" \
        ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L "$tsan_labels"
}

stages=${*:-release asan fuzz tsan}
for stage in $stages; do
    start=$(date +%s)
    echo "=== stage $stage"
    "stage_$stage"
    echo "=== stage $stage passed in $(($(date +%s) - start)) s"
done
