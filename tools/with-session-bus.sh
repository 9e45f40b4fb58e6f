#!/bin/sh
# Runs a command on a private D-Bus session bus that starts no services by itself, so
# tests never reach a desktop's own bus and nothing answers them that they did not start.
#   tools/with-session-bus.sh COMMAND [ARGS...]
#       the bus alone: no notification server on it;
#   tools/with-session-bus.sh --notification-daemon COMMAND [ARGS...]
#       the bus with dunst on a private Xvfb display as the notification server. Its
#       context menu "program" picks the line that contains the text in the file named by
#       VORMA_TEST_DUNST_PICK, so `dunstctl context` invokes that action through dunst.
# The command sees VORMA_TEST_NOTIFICATION_DAEMON=dunst once dunst owns the service;
# where the bus or the daemon cannot be started it runs without them and is told why in
# VORMA_TEST_NO_BUS or VORMA_TEST_NO_DAEMON, so the tests that need them skip.
set -eu

daemon=""
if [ "${1:-}" = "--notification-daemon" ]; then
    daemon=dunst
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--notification-daemon] COMMAND [ARGS...]" >&2
    exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vorma-bus.XXXXXX")
bus_pid="" x_pid="" dunst_pid=""
cleanup() {
    for pid in $dunst_pid $x_pid $bus_pid; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

unset DBUS_SESSION_BUS_ADDRESS VORMA_TEST_NOTIFICATION_DAEMON
if ! command -v dbus-daemon >/dev/null 2>&1; then
    export VORMA_TEST_NO_BUS="dbus-daemon is not installed (tools/install-deps.sh)"
    "$@"
    exit $?
fi
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --fork --print-address=3 --print-pid=4 \
    3>"$dir/address" 4>"$dir/pid"
bus_pid=$(cat "$dir/pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/address")
export DBUS_SESSION_BUS_ADDRESS

if [ -n "$daemon" ]; then
    if ! command -v dunst >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
        export VORMA_TEST_NO_DAEMON="dunst or Xvfb is not installed (tools/install-deps.sh)"
    else
        Xvfb -displayfd 5 -nolisten tcp -screen 0 640x480x24 5>"$dir/display" \
            >"$dir/xvfb.log" 2>&1 &
        x_pid=$!
        tries=0
        while [ ! -s "$dir/display" ] && [ $tries -lt 100 ]; do
            sleep 0.05
            tries=$((tries + 1))
        done
        export VORMA_TEST_DUNST_PICK="$dir/pick"
        : >"$VORMA_TEST_DUNST_PICK"
        cat >"$dir/pick.sh" <<PICK
#!/bin/sh
grep -m 1 -F -- "\$(cat "$VORMA_TEST_DUNST_PICK")"
PICK
        chmod +x "$dir/pick.sh"
        printf '[global]\n    dmenu = %s\n    markup = full\n' "$dir/pick.sh" >"$dir/dunstrc"
        if [ -s "$dir/display" ]; then
            DISPLAY=":$(cat "$dir/display")" dunst -config "$dir/dunstrc" >"$dir/dunst.log" 2>&1 &
            dunst_pid=$!
            tries=0
            while ! dunstctl is-paused >/dev/null 2>&1 && [ $tries -lt 100 ]; do
                sleep 0.05
                tries=$((tries + 1))
            done
            if dunstctl is-paused >/dev/null 2>&1; then
                export VORMA_TEST_NOTIFICATION_DAEMON=dunst
            else
                export VORMA_TEST_NO_DAEMON="dunst did not come up: $(cat "$dir/dunst.log")"
            fi
        else
            export VORMA_TEST_NO_DAEMON="Xvfb did not start: $(cat "$dir/xvfb.log")"
        fi
    fi
fi

status=0
"$@" || status=$?
exit $status
