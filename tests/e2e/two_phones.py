#!/usr/bin/env python3
"""Two real phones on one machine, driven like a user would drive them.

Runs on a virtual X display of its own, under the private sound server of
tools/with-sound-server.sh. Starts a caller and a callee, each with its own settings,
runtime folder, working folder and port, both on the built-in test camera. The caller
picks the callee from its address book and calls; the callee, whose address book is open,
rings above it and accepts with Return. Then:
  - the two are connected over TCP and both partner views open;
  - each partner view shows moving pictures, not the blue placeholder;
  - a 440 Hz tone recorded by the caller comes out of the callee's output and a 660 Hz
    tone recorded by the callee comes out of the caller's output;
  - the caller hangs up: the partner views close and both listen again;
  - the caller hides its window in the notification area; the callee calls back, the
    caller's incoming call dialog comes with the keyboard, Return accepts; the caller
    hangs up;
  - both calls were encrypted: each caller remembered the key that the other phone
    prints with --fingerprint.
Every window is found by its exact title.
Usage: two_phones.py PHONE_EXECUTABLE BOOK_EXECUTABLE
"""

import math
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

from desktop import (PROCS, WAIT, click, connected, fail, free_port, geometry, keyboard_window,
                     listening, log, press, press_unaimed, run, stacking, start_display,
                     start_notification_area, wait_for, windows)

PHONE, BOOK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


PORT_A, PORT_B = free_port(), free_port()
# Small pictures keep both phones light on a loaded machine.
PICTURE_W, PICTURE_H = 320, 240
# Where each window goes, so that none covers another on the virtual screen (grabs read
# the screen).
POSITIONS = {
    "a": dict(SelfViewPosX=0, SelfViewPosY=0, PartnerViewPosX=0, PartnerViewPosY=400,
              StatisticsViewPosX=400, StatisticsViewPosY=0),
    "b": dict(SelfViewPosX=800, SelfViewPosY=0, PartnerViewPosX=800, PartnerViewPosY=400,
              StatisticsViewPosX=400, StatisticsViewPosY=500),
}
TONE_A, TONE_B = 440.0, 660.0
RATE = 8000


def grab_picture(window):
    """The partner view's picture area as raw RGB bytes."""
    out = subprocess.run(["import", "-silent", "-window", str(window), "-crop",
                          f"{PICTURE_W}x{PICTURE_H}+20+25", "-depth", "8", "rgb:-"],
                         capture_output=True)
    if out.returncode != 0 or len(out.stdout) != PICTURE_W * PICTURE_H * 3:
        return None
    return out.stdout


def bigger_partner_view(view):
    """The partner view grows to 200 % with its button and fills the screen on a
    double-click; Escape brings it back. Screenshots of both go to VORMA_E2E_SHOTS."""
    shots = os.environ.get("VORMA_E2E_SHOTS", ".")
    for scale in (125, 150, 175, 200):
        _, _, _, h = geometry(view)
        click(view, 12 + 16, h - 32 + 4 + 8)  # the size-up button, below the picture
        wait_for(f"the partner view at {scale} %",
                 lambda scale=scale: geometry(view)[2] == PICTURE_W * scale // 100 + 40)
    run("import", "-silent", "-window", str(view), os.path.join(shots, "partner-view-200.png"))
    x, y, w, h = geometry(view)
    run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2",
        "--delay", "80", "1")
    wait_for("the partner view fills the screen", lambda: geometry(view)[2:] == (1280, 1024))
    time.sleep(0.5)  # a picture or two at the new size
    run("import", "-silent", "-window", "root", os.path.join(shots, "partner-view-full-screen.png"))
    press(view, "Escape")
    wait_for("the partner view back at its place",
             lambda: geometry(view)[2:] == (2 * PICTURE_W + 40, 2 * PICTURE_H + 57))


def colours(picture):
    return len({picture[i:i + 3] for i in range(0, len(picture), 3 * 7)})


def streams(kind, pid):
    """Indexes of the sound server's sink inputs or source outputs of one process."""
    out = run("pactl", "list", kind, check=False)
    found, current = [], None
    for line in out.splitlines():
        head = re.match(r"^(Sink Input|Source Output) #(\d+)", line)
        if head:
            current = int(head.group(2))
        elif current is not None and f'application.process.id = "{pid}"' in line:
            found.append(current)
    return found


def record(monitor, seconds):
    """Signed 16-bit samples at 8 kHz of what a sink played for `seconds`."""
    proc = subprocess.Popen(["parec", "-d", monitor, "--format=s16le", f"--rate={RATE}",
                             "--channels=1", "--raw", "--latency-msec=20"],
                            stdout=subprocess.PIPE)
    want = int(seconds * RATE) * 2
    deadline = time.monotonic() + seconds + max(WAIT, 10)
    data = b""
    try:
        while len(data) < want:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([proc.stdout], [], [], left)[0]:
                break
            chunk = proc.stdout.read1(want - len(data))
            if not chunk:
                break
            data += chunk
    finally:
        proc.terminate()
        proc.wait()
    return struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2])


def tone_power(samples, frequency):
    """Goertzel: the share of the signal's power at one frequency (0..1)."""
    if not samples:
        return 0.0
    k = 2.0 * math.cos(2.0 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    total = sum(x * x for x in samples)
    return 0.0 if total == 0 else 2.0 * power / (len(samples) * total)


def level(samples):
    return math.sqrt(sum(x * x for x in samples) / len(samples)) if samples else 0.0


def write_settings(folder, port, side):
    config = os.path.join(folder, "config", "Vorma Media")
    os.makedirs(config)
    values = dict(NetworkPort=port, VideoTestSource=1, VideoDriver=0,
                  SelfVideoWidth=PICTURE_W, SelfVideoHeight=PICTURE_H, **POSITIONS[side])
    with open(os.path.join(config, "VormaPhone.conf"), "w") as f:
        f.write("[General]\n")
        for key, value in values.items():
            f.write(f"{key}={value}\n")
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    # Each phone has its own key and its own remembered partners.
    return {**os.environ, "XDG_CONFIG_HOME": os.path.join(folder, "config"),
            "XDG_DATA_HOME": os.path.join(folder, "data"), "XDG_RUNTIME_DIR": runtime}


def remembered_keys(env):
    """The partners' key fingerprints a phone has remembered, in its file's order."""
    path = os.path.join(env["XDG_DATA_HOME"], "vormaphone", "partner-identities")
    if not os.path.exists(path):
        return []
    return [line.split()[0] for line in open(path) if line.strip()]


def own_key(env):
    return subprocess.run([PHONE, "--fingerprint"], env=env, check=True, capture_output=True,
                          text=True).stdout.strip()


def main():
    for tool in ("Xvfb", "xdotool", "xwininfo", "import", "pactl", "parec"):
        if shutil.which(tool) is None:
            fail(f"{tool} is not installed")
    if not os.environ.get("PULSE_SERVER"):
        fail("run me under tools/with-sound-server.sh")
    display = start_display()
    tray = None
    try:
        tray = start_notification_area()
        run_call()
    finally:
        for server in (tray, display):
            if server:
                server.terminate()
                server.wait()


def run_call():
    monitor_a = os.environ.get("VORMA_SOUND_MONITOR", "vorma_null_sink.monitor")

    # The callee gets its own tone and its own output, so each direction can be heard
    # apart from the other.
    modules = [
        "module-null-sink sink_name=e2e_callee_out",
        "module-null-sink sink_name=e2e_tone_b",
        f"module-sine sink=e2e_tone_b frequency={int(TONE_B)}",
        "module-remap-source source_name=e2e_tone_b_in master=e2e_tone_b.monitor",
    ]
    for module in modules:
        run("pactl", "load-module", *module.split())

    top = tempfile.mkdtemp(prefix="vorma-e2e.")
    procs = PROCS
    try:
        env_a = write_settings(os.path.join(top, "a"), PORT_A, "a")
        env_b = write_settings(os.path.join(top, "b"), PORT_B, "b")
        # 127.0.0.1 is this host's own name here and counts as calling oneself.
        for side, name, port in (("a", "Callee", PORT_B), ("b", "Caller", PORT_A)):
            subprocess.run([BOOK, "add", name, f"127.0.0.2:{port}"],
                           cwd=os.path.join(top, side), check=True, capture_output=True,
                           env=env_a if side == "a" else env_b)

        def start(side, env):
            procs[side] = subprocess.Popen([PHONE], cwd=os.path.join(top, side), env=env,
                                           stdout=open(os.path.join(top, side + ".log"), "w"),
                                           stderr=subprocess.STDOUT)
            return procs[side].pid

        # One after the other, as two users would: the callee first.
        pid_b = start("b", env_b)
        wait_for("callee's main window", lambda: windows(pid_b, "Vorma VideoPhone"))
        pid_a = start("a", env_a)
        main_a = wait_for("caller's main window", lambda: windows(pid_a, "Vorma VideoPhone"))[0]
        main_b = windows(pid_b, "Vorma VideoPhone")[0]
        wait_for("both listening", lambda: listening(PORT_A) and listening(PORT_B))
        _, _, w, h = geometry(main_a)

        def press_connect(window):
            # At the bottom left of the main window: connect, stop or disconnect.
            click(window, 12 + 18, h - 25 + 8)

        def dial(caller_window, caller_pid, callee_pid, callee_port):
            """The caller calls the only partner in its address book; returns the
            callee's incoming call dialog."""
            press_connect(caller_window)
            book = wait_for("address book", lambda: windows(caller_pid, "Address Book"))[0]
            press(book, "Return")
            wait_for("caller connected to the callee", lambda: connected(callee_port))
            return wait_for("callee rings", lambda: windows(callee_pid, "Incoming Call"))[0]

        def hung_up():
            wait_for("partner views closed", lambda: not windows(pid_a, "Partner View")
                     and not windows(pid_b, "Partner View"))
            wait_for("connection closed", lambda: not connected(PORT_A) and not connected(PORT_B))
            wait_for("both listening again", lambda: listening(PORT_A) and listening(PORT_B))

        # The callee is choosing from its own address book when the call comes.
        press_connect(main_b)
        book_b = wait_for("callee's address book", lambda: windows(pid_b, "Address Book"))[0]
        ring = dial(main_a, pid_a, pid_b, PORT_B)
        if windows(pid_a, "Partner View") or windows(pid_b, "Partner View"):
            fail("a partner view opened before the call was accepted")
        order = stacking()
        if not order.index(ring) < order.index(book_b) < order.index(main_b):
            fail("the incoming call dialog is not above the address book, or the address "
                 "book not above its main window")
        # Nothing else plays on the default output before the call is accepted.
        wait_for("ring is heard", lambda: level(record(monitor_a, 0.3)) > 1000, every=0)
        wait_for("incoming call dialog has the keyboard", lambda: keyboard_window() == ring)
        press_unaimed("Return")
        wait_for("incoming call dialog closed", lambda: not windows(pid_b, "Incoming Call"))
        if windows(pid_b, "Address Book") != [book_b]:
            fail("the callee's address book went with the call")
        press(book_b, "Escape")
        wait_for("callee's address book closed", lambda: not windows(pid_b, "Address Book"))

        views = {}
        for side, pid in (("a", pid_a), ("b", pid_b)):
            views[side] = wait_for(f"partner view of {side}",
                                   lambda pid=pid: windows(pid, "Partner View"))[0]

        # The callee records its own tone and plays into its own output. Routed again
        # before every listen, in case a stream is opened late or reopened.
        def route_callee():
            for index in streams("source-outputs", pid_b):
                run("pactl", "move-source-output", str(index), "e2e_tone_b_in", check=False)
            for index in streams("sink-inputs", pid_b):
                run("pactl", "move-sink-input", str(index), "e2e_callee_out", check=False)

        wait_for("callee records and plays", lambda: streams("source-outputs", pid_b)
                 and streams("sink-inputs", pid_b))
        wait_for("caller records and plays", lambda: streams("source-outputs", pid_a)
                 and streams("sink-inputs", pid_a))

        for side, view in views.items():
            first = wait_for(f"{side}'s partner picture differs from the placeholder",
                             lambda view=view: (lambda p: p if p and colours(p) > 8 else None)(
                                 grab_picture(view)))
            wait_for(f"{side}'s partner picture moves",
                     lambda view=view, first=first: (lambda p: p and p != first)(
                         grab_picture(view)), every=0.2)

        # Evidence for whoever reads the test's output folder.
        subprocess.run(["import", "-silent", "-window", "root", "two_phones_call.png"])
        bigger_partner_view(views["a"])

        def hears(monitor, frequency, other):
            route_callee()
            samples = record(monitor, 0.5)
            share, rival = tone_power(samples, frequency), tone_power(samples, other)
            log(f"{monitor}: {frequency:.0f} Hz share {share:.2f}, {other:.0f} Hz share "
                f"{rival:.2f}, level {level(samples):.0f}")
            return share > 0.5 and rival < 0.1

        wait_for("caller's tone from the callee's output",
                 lambda: hears("e2e_callee_out.monitor", TONE_A, TONE_B), every=0)
        wait_for("callee's tone from the caller's output",
                 lambda: hears(monitor_a, TONE_B, TONE_A), every=0)

        log("hanging up from the caller")
        press_connect(main_a)
        hung_up()
        # The caller met the callee's own key over TLS and remembered it with the entry.
        if remembered_keys(env_a) != [own_key(env_b)]:
            fail(f"the caller remembered {remembered_keys(env_a)}, the callee's key is "
                 f"{own_key(env_b)}")

        log("the other way round: the callee calls back while the caller's window is hidden")
        click(main_a, w - 19 + 8, 8)
        wait_for("caller's window hidden", lambda: not windows(pid_a, "Vorma VideoPhone"))
        ring = dial(main_b, pid_b, pid_a, PORT_A)
        wait_for("caller's window back", lambda: windows(pid_a, "Vorma VideoPhone"))
        wait_for("incoming call dialog has the keyboard", lambda: keyboard_window() == ring)
        press_unaimed("Return")
        for pid in (pid_a, pid_b):
            wait_for("partner view", lambda pid=pid: windows(pid, "Partner View"))
        press_connect(main_a)
        hung_up()
        if remembered_keys(env_b) != [own_key(env_a)]:
            fail(f"the callee remembered {remembered_keys(env_b)} on calling back, the "
                 f"caller's key is {own_key(env_a)}")
        for side, proc in procs.items():
            if proc.poll() is not None:
                fail(f"phone {side} ended with {proc.returncode}")

        # "power" ends each phone the way a user would; a clean exit code also covers
        # what a sanitizer finds at exit.
        for side, pid in (("a", pid_a), ("b", pid_b)):
            window = windows(pid, "Vorma VideoPhone")[0]
            click(window, w - 52 + 18, h - 50 + 11)
            wait_for(f"phone {side} ended", lambda side=side: procs[side].poll() is not None)
            if procs[side].returncode != 0:
                fail(f"phone {side} ended with {procs[side].returncode}")
        log("PASS")
    finally:
        for proc in procs.values():
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
        for proc in procs.values():
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        for side in procs:
            path = os.path.join(top, side + ".log")
            text = open(path).read().strip() if os.path.exists(path) else ""
            if text:
                print(f"--- output of phone {side} ---\n{text}")
        shutil.rmtree(top, ignore_errors=True)


main()
