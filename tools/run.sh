#!/bin/sh
# Installs what is missing, builds the phone and starts it.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORMA_BUILD_TESTS=OFF -DVORMA_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target vormaphone
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No desktop display found. Start the phone under a virtual display instead:" >&2
    echo "    xvfb-run -a tools/run.sh" >&2
    exit 1
fi
exec build/release/app/vormaphone
