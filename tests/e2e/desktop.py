#!/usr/bin/env python3
"""What the tests that drive real phones on a virtual X display share: logging and
failing with a diagnosis, running tools, waiting, finding and clicking windows with
xdotool, the machine's TCP sockets, and a private X server.
"""

import os
import re
import shutil
import socket
import subprocess
import time

def free_port():
    # Another run on the same machine may hold any fixed port.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Generous, because CI machines are slow and busy; every wait ends as soon as its
# condition holds.
WAIT = float(os.environ.get("VORMA_E2E_WAIT", "20"))


started = time.monotonic()


def log(text):
    print(f"[{time.monotonic() - started:6.2f}s] {text}", flush=True)


# The running phones, by side, for the diagnosis of a failure.
PROCS = {}


def fail(text):
    log("FAIL: " + text)
    for side, proc in PROCS.items():
        if proc.poll() is not None:
            log(f"phone {side} has ended with {proc.returncode}")
        elif shutil.which("gdb"):
            trace = subprocess.run(["gdb", "-batch", "-p", str(proc.pid), "-ex",
                                    "thread apply all bt 30"], capture_output=True, text=True,
                                   timeout=60)
            print(f"--- threads of phone {side} (pid {proc.pid}) ---\n{trace.stdout}")
    shot = os.environ.get("VORMA_E2E_SCREENSHOT")
    if shot:
        subprocess.run(["import", "-silent", "-window", "root", shot])
    raise SystemExit(1)


def run(*args, check=True):
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=max(WAIT, 10))
    except subprocess.TimeoutExpired:
        fail(f"{' '.join(args)} did not finish")
    if check and result.returncode != 0:
        fail(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def wait_for(what, probe, timeout=WAIT, every=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            log(f"ok: {what}")
            return value
        if time.monotonic() > deadline:
            fail(f"timed out waiting for {what}")
        time.sleep(every)


def windows(pid, name):
    """Visible windows of one process whose title is exactly `name`."""
    out = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
              f"^{re.escape(name)}", check=False)
    # The search also matches the old-style name; the title shown is the other one.
    return [int(w) for w in out.split()
            if run("xdotool", "getwindowname", w, check=False).strip() == name]


def stacking():
    """The top-level windows of the display, the topmost first."""
    out = run("xwininfo", "-root", "-children")
    return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) ", out, re.M)]


def keyboard_window():
    """The window that has the keyboard."""
    return int(run("xdotool", "getwindowfocus").strip() or 0)


def geometry(window):
    out = run("xdotool", "getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def click(window, x, y):
    run("xdotool", "mousemove", "--window", str(window), str(x), str(y))
    run("xdotool", "click", "1")


def press(window, key):
    # Without a window manager the keyboard follows the pointer.
    x, y, w, h = geometry(window)
    run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2))
    run("xdotool", "windowfocus", "--sync", str(window), check=False)
    run("xdotool", "key", key)


def press_unaimed(key):
    """A key typed with the pointer away from every window: it goes wherever the keyboard
    is."""
    run("xdotool", "mousemove", "1270", "1000")
    run("xdotool", "key", key)


def tcp_sockets():
    """(local port, remote port, state) of every TCP socket of this machine, IPv4 and IPv6
    (the phone listens on one socket for both)."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        if not os.path.exists(table):
            continue
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                local, remote, state = fields[1], fields[2], fields[3]
                found.append((int(local.split(":")[1], 16), int(remote.split(":")[1], 16),
                              int(state, 16)))
    return found


LISTEN, ESTABLISHED = 0x0A, 0x01


def listening(port):
    return any(local == port and state == LISTEN for local, _, state in tcp_sockets())


def connected(port):
    """True while an established TCP connection has `port` on one of its ends."""
    return any(port in (local, remote) and state == ESTABLISHED
               for local, remote, state in tcp_sockets())


def start_display():
    """A private virtual X display; DISPLAY names it from then on."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        server.wait()
        fail("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    os.environ.pop("WAYLAND_DISPLAY", None)
    os.environ.pop("QT_QPA_PLATFORM", None)
    return server


def start_notification_area():
    """A notification area on the display, so that a phone can hide its window there."""
    if shutil.which("trayer") is None:
        fail("trayer is not installed")
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "pixel", "--width", "100", "--heighttype", "pixel", "--height",
                             "24"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def up():
        if tray.poll() is not None:
            fail(f"trayer ended with {tray.returncode}")
        return run("xdotool", "search", "--class", "trayer", check=False).strip()

    wait_for("notification area", up)
    return tray
