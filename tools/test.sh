#!/bin/sh
# Installs what is missing, then builds and runs the whole test suite twice:
# an optimised build and one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
    dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
    # Under a private sound server with null devices, for the tests that open real ones.
    tools/with-sound-server.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMA_SANITIZE=address,undefined -DVORMA_BUILD_BENCH=OFF
