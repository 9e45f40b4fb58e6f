#!/bin/sh
# Runs a command against PipeWire's PulseAudio server, private to the command: PipeWire,
# WirePlumber and pipewire-pulse in a fresh runtime folder under a session bus of their
# own, with one null sink, "vorma_null_sink" (the default output; its monitor, named in
# VORMA_SOUND_MONITOR, is the default input). Everything is stopped when the command ends.
# Exits with 77 (a skip for ctest) when PipeWire is not installed or does not start.
# Usage: tools/with-pipewire-server.sh COMMAND [ARGS...]
set -eu

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
for program in pipewire wireplumber pipewire-pulse pactl dbus-run-session; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "with-pipewire-server: $program is not installed (tools/install-deps.sh)" >&2
        exit 77
    fi
done

if [ "${VORMA_PIPEWIRE_INNER:-}" != 1 ]; then
    export VORMA_PIPEWIRE_INNER=1
    exec dbus-run-session -- "$0" "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vorma-pipewire.XXXXXX")
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$dir/runtime" "$dir/home"
chmod 700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_CLIENTCONFIG PULSE_COOKIE
HOME="$dir/home" pipewire >"$dir/pipewire.log" 2>&1 &
pids="$!"
sleep 0.3
HOME="$dir/home" wireplumber >"$dir/wireplumber.log" 2>&1 &
pids="$pids $!"
HOME="$dir/home" pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
pids="$pids $!"

tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ]; then
        echo "with-pipewire-server: PipeWire's pulse server did not start" >&2
        tail -n 20 "$dir"/*.log >&2 || true
        exit 77
    fi
    sleep 0.1
done
# Right after the start the server may still refuse a request ("Not supported" while its
# session manager comes up): each is asked again, and one never taken is a skip.
again() {
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 50 ]; then
            echo "with-pipewire-server: PipeWire's pulse server does not take: $*" >&2
            tail -n 20 "$dir"/*.log >&2 || true
            exit 77
        fi
        sleep 0.1
    done
}
again pactl load-module module-null-sink sink_name=vorma_null_sink
again pactl set-default-sink vorma_null_sink
again pactl set-default-source vorma_null_sink.monitor
again sh -c 'pactl list short sinks | grep -q vorma_null_sink'
export VORMA_SOUND_MONITOR=vorma_null_sink.monitor

status=0
"$@" || status=$?
exit $status
