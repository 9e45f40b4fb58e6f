#!/usr/bin/env python3
"""The display going away under a running phone (the X server ending at logout, or
crashing) must lose nothing the user did before.

Starts a phone on a private virtual X display with a settings file and an address book,
moves its main window with the mouse as a user would, then kills the X server. The phone
ends with the display; afterwards the settings file holds the new window place and the
address book is as it was.
Usage: display_lost.py PHONE_EXECUTABLE BOOK_EXECUTABLE
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

from desktop import PROCS, fail, free_port, geometry, listening, log, run, start_display, \
    wait_for, windows

PHONE, BOOK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
START_X, START_Y, MOVE_X, MOVE_Y = 100, 100, 230, 170


def settings_values(path):
    values = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                key, value = line.strip().split("=", 1)
                values[key] = value
    return values


def main():
    port = free_port()
    top = tempfile.mkdtemp(prefix="vorma-display-lost.")
    config = os.path.join(top, "config", "Vorma Media")
    os.makedirs(config)
    conf = os.path.join(config, "VormaPhone.conf")
    with open(conf, "w") as f:
        f.write(f"[General]\nNetworkPort={port}\nVideoTestSource=1\nVideoDriver=0\n"
                f"SelfVideoWidth=320\nSelfVideoHeight=240\n"
                f"SelfViewPosX={START_X}\nSelfViewPosY={START_Y}\n")
    runtime = os.path.join(top, "runtime")
    os.makedirs(runtime, mode=0o700)
    xdg = {"XDG_CONFIG_HOME": os.path.join(top, "config"),
           "XDG_DATA_HOME": os.path.join(top, "data"), "XDG_RUNTIME_DIR": runtime}
    book_file = os.path.join(top, "data", "vormaphone", "address.book")
    subprocess.run([BOOK, "add", "Bea", "127.0.0.2:4600"], cwd=top, env={**os.environ, **xdg}, check=True,
                   capture_output=True)
    with open(book_file, "rb") as f:
        book = f.read()

    display = start_display()
    # The display's name came into the environment with it.
    env = {**os.environ, **xdg}
    phone = subprocess.Popen([PHONE], cwd=top, env=env, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(top, "phone.log"), "w"))
    PROCS["phone"] = phone
    try:
        wait_for("the phone listens", lambda: listening(port))
        main = wait_for("the main window", lambda: windows(phone.pid, "Vorma VideoPhone"))[0]
        x, y, _, _ = geometry(main)
        # A drag from inside the picture, as a user moves the frameless window.
        run("xdotool", "mousemove", str(x + 60), str(y + 60), "mousedown", "1")
        for step in range(1, 11):
            run("xdotool", "mousemove", str(x + 60 + (MOVE_X - x) * step // 10),
                str(y + 60 + (MOVE_Y - y) * step // 10))
            time.sleep(0.02)
        run("xdotool", "mouseup", "1")
        wait_for("the window has moved", lambda: geometry(main)[:2] == (MOVE_X, MOVE_Y))
        # The user does nothing more; the display goes away without warning.
        time.sleep(2)
        display.send_signal(signal.SIGKILL)
        display.wait()
        wait_for("the phone ends with its display", lambda: phone.poll() is not None)
        log(f"the phone ended with {phone.returncode}")
    finally:
        if phone.poll() is None:
            phone.kill()
        if display.poll() is None:
            display.kill()

    values = settings_values(conf)
    place = (int(values.get("SelfViewPosX", -1)), int(values.get("SelfViewPosY", -1)))
    if place != (MOVE_X, MOVE_Y):
        fail(f"the settings file says the window is at {place}, not at {(MOVE_X, MOVE_Y)}")
    log("ok: the settings file holds the new place")
    with open(book_file, "rb") as f:
        if f.read() != book:
            fail("the address book changed")
    log("ok: the address book is as it was")
    leftovers = [n for n in os.listdir(top) if ".tmp-" in n] + \
        [n for n in os.listdir(config) if ".tmp-" in n] + \
        [n for n in os.listdir(os.path.dirname(book_file)) if ".tmp-" in n]
    if leftovers:
        fail(f"temporary files left: {leftovers}")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
