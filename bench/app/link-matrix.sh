#!/bin/sh
# Runs call_bench between two namespaces over limited links (tools/netns-link.sh), with
# the rate control on and off, and prints the "link:" lines of each run.
# Usage (root, from the project root, under tools/with-sound-server.sh):
#   bench/app/link-matrix.sh BUILD_DIR [SECONDS]
set -eu
build=$1 seconds=${2:-20}
run() {  # label rate(bytes/s) one-way-delay(ms) [drop-to(bytes/s)] [--fixed]
    label=$1 rate=$2 delay=$3 drop=$4 mode=$5
    tools/netns-link.sh up vbm "$rate" "$delay" >/dev/null
    if [ "$drop" != - ]; then
        (sleep $((seconds / 2)); tools/netns-link.sh rate vbm "$drop" >/dev/null) &
    fi
    echo "== $label $mode"
    timeout $((seconds + 60)) "$build/bench/call_bench" "$seconds" --sound $mode \
        --netns vbm-a vbm-b 10.199.0.1 | grep 'link:' || echo "   (run failed)"
    wait
    tools/netns-link.sh down vbm
}
for mode in ${MODES:-"" --fixed}; do
    for d in 20 100; do
        for r in 32000 64000 125000 500000; do
            run "$((r * 8 / 1000))kbit/s rtt$((2 * d))ms" "$r" "$d" - "$mode"
        done
    done
    run "2000->300kbit/s rtt40ms" 250000 20 37500 "$mode"
done
