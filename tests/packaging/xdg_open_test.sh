#!/bin/sh
# Installs the build into a scratch prefix, makes it the only place desktops look for
# applications, and opens a vormaphone: link with xdg-open on a private X display (Xvfb):
# the desktop entry starts the
# phone with the link, and the phone calls the address in it (a listener of this test on
# 127.0.0.2 sees the call offer). A second xdg-open while the phone runs has the running
# phone call again.
# Usage: xdg_open_test.sh <build dir> <scratch dir>
set -eu
build=$1 work=$2
. "$(dirname "$0")/checks.sh"
for tool in xdg-open update-desktop-database python3 Xvfb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed (tools/install-deps.sh)"; exit 0; }
done

rm -rf "$work"
mkdir -p "$work/home" "$work/run" "$work/config" "$work/data"
chmod 700 "$work/run"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
update-desktop-database "$prefix/share/applications"
x_pid=""
cleanup() {
    for pid in $x_pid; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# xdg-open follows desktop entries only where there is a display: a private one.
Xvfb -displayfd 5 -nolisten tcp -screen 0 800x600x24 5>"$work/display" >"$work/xvfb.log" 2>&1 &
x_pid=$!
tries=0
while [ ! -s "$work/display" ] && [ $tries -lt 100 ]; do sleep 0.05; tries=$((tries + 1)); done
[ -s "$work/display" ] || { echo "SKIPPED: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 0; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# No desktop of the machine: xdg-open takes its generic way through the desktop entries.
env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" XDG_DATA_DIRS="$prefix/share" \
    XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
    DISPLAY="$DISPLAY" xdg-mime query default x-scheme-handler/vormaphone \
    >"$work/handler"
[ "$(cat "$work/handler")" = "com.vormamedia.VormaPhone.desktop" ] ||
    fail "vormaphone: links go to \"$(cat "$work/handler")\", not to the phone's desktop entry"

# Listens on 127.0.0.2 and checks that each link's call arrives: its first bytes are a
# plain call offer's header (marker, 0x20) or an encrypted call's TLS handshake (0x16 0x03).
python3 - "$work" "$prefix" <<'PY' || fail "the link did not place the call"
import os, signal, socket, struct, subprocess, sys, time
work, prefix = sys.argv[1], sys.argv[2]
env = {"PATH": f"{prefix}/bin:/usr/bin:/bin", "HOME": f"{work}/home",
       "XDG_DATA_DIRS": f"{prefix}/share", "XDG_DATA_HOME": f"{work}/data",
       "XDG_CONFIG_HOME": f"{work}/config", "XDG_RUNTIME_DIR": f"{work}/run",
       "DISPLAY": os.environ["DISPLAY"]}
listener = socket.socket()
listener.bind(("127.0.0.2", 0))
listener.listen(2)
listener.settimeout(20)
port = listener.getsockname()[1]
# Without a desktop xdg-open runs the program and waits for it: the first one stays
# with the phone it started, the second ends with the start that hands its link over.
openers = []
try:
    for form in ("vormaphone:127.0.0.2:%d", "vormaphone://127.0.0.2:%d/"):
        link = form % port
        openers.append(subprocess.Popen(["xdg-open", link], env=env, start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        connection, _ = listener.accept()
        connection.settimeout(10)
        header = b""
        while len(header) < 8:
            chunk = connection.recv(8 - len(header))
            if not chunk:
                break
            header += chunk
        print(f"{link}: first bytes {header[:2].hex()}")
        if header[1:2] != b"\x20" and header[:2] != b"\x16\x03":
            sys.exit(1)
        connection.close()
        time.sleep(1)  # the phone hears the hang-up and listens again
    if openers[1].wait(timeout=20) != 0:
        print("the second xdg-open failed")
        sys.exit(1)
    if openers[0].poll() is not None:
        print("the phone started by the first link has ended")
        sys.exit(1)
finally:
    for opener in openers:
        try:
            os.killpg(opener.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
PY
echo "xdg-open OK"
