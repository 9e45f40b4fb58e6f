#!/bin/sh
# Runs a command under a private PulseAudio server that has only null devices:
#   "Null Output", the default output: a sink that discards what it plays; its monitor
#     source (named in VORMA_SOUND_MONITOR) lets tests hear it;
#   "Tone Input", the default input: a steady 440 Hz sine, played into a second null sink
#     ("Tone Generator") and taken from its monitor. A plain source is used rather than the
#     monitor itself because Qt does not list monitors as inputs.
# The server lives in a fresh runtime folder and is stopped when the command ends, so
# tests never touch a desktop's sound server and need no sound card. Tests that need the
# server to go away and come back run "$VORMA_SOUND_SERVER_CONTROL stop" (kills it at
# once, as a crash would) and "$VORMA_SOUND_SERVER_CONTROL start" (the same server again,
# with the same devices, back when the command returns).
# Usage: tools/with-sound-server.sh COMMAND [ARGS...]
set -eu

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
if ! command -v pulseaudio >/dev/null 2>&1; then
    echo "with-sound-server: pulseaudio is not installed (tools/install-deps.sh)" >&2
    exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vorma-sound.XXXXXX")
cleanup() {
    "$dir/server-control" stop 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$dir/runtime" "$dir/home"
chmod 700 "$dir/runtime"
socket="$dir/runtime/native"

cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=vorma_null_sink sink_properties=device.description="Null\ Output"
load-module module-null-sink sink_name=vorma_tone_sink sink_properties=device.description="Tone\ Generator"
load-module module-sine sink=vorma_tone_sink frequency=440
load-module module-remap-source source_name=vorma_tone_source master=vorma_tone_sink.monitor source_properties=device.description="Tone\ Input"
set-default-sink vorma_null_sink
set-default-source vorma_tone_source
PA
printf 'autospawn = no\n' >"$dir/client.conf"

# The server keeps its state in the private folder; the command keeps its own home and
# reaches the server through these variables alone.
export PULSE_SERVER="unix:$socket"
export PULSE_CLIENTCONFIG="$dir/client.conf"
export PULSE_COOKIE="$dir/cookie"
# Where tests can listen to what was played.
export VORMA_SOUND_MONITOR=vorma_null_sink.monitor
unset PULSE_SINK PULSE_SOURCE

# Starts and stops the server; its process id is kept in the private folder.
cat >"$dir/server-control" <<CONTROL
#!/bin/sh
set -eu
case "\$1" in
stop)
    if [ -f "$dir/server.pid" ]; then
        pid=\$(cat "$dir/server.pid")
        rm -f "$dir/server.pid"
        kill -KILL "\$pid" 2>/dev/null || true
        while kill -0 "\$pid" 2>/dev/null; do sleep 0.05; done
    fi
    ;;
start)
    rm -f "$socket"
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" setsid \
        pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --realtime=no --high-priority=no --disable-shm=yes --log-target=file:"$dir/server.log" \
        </dev/null >/dev/null 2>&1 &
    echo \$! >"$dir/server.pid"
    tries=0
    until pactl info >/dev/null 2>&1; do
        tries=\$((tries + 1))
        if [ \$tries -gt 100 ] || ! kill -0 "\$(cat "$dir/server.pid")" 2>/dev/null; then
            echo "with-sound-server: the sound server did not start" >&2
            cat "$dir/server.log" >&2 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
    ;;
*)
    echo "usage: \$0 start|stop" >&2
    exit 2
    ;;
esac
CONTROL
chmod +x "$dir/server-control"
export VORMA_SOUND_SERVER_CONTROL="$dir/server-control"

"$dir/server-control" start

status=0
"$@" || status=$?
exit $status
