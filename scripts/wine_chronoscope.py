#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Drives one chronoscope run of a station over its examiner link, as the
examiner's console would, and answers each stimulus with its key.

  wine_chronoscope.py --port N --display :D --shots DIR [--key FILE]

The station must already show its main menu on display :D. The script opens
the chronoscope window, takes a screenshot of it, starts a run in mode 1 and
reads the messages until "finishchrono1". While the run goes, it presses P
for every light and A for every horn through xdotool, as a candidate would.
It checks that all 17 steps were announced and that 18 statistics messages
came, prints what it received, and exits 0 only when the run was complete.
With --key, it speaks the secured link with the centre's key in FILE.
"""

import argparse
import os
import re
import socket
import subprocess
import sys
import time

from psk_link import PskLink, read_key

STEPS = 17
MESSAGE = re.compile(
    rb"chrononext;(\d+)/(\d+);(Voyant|Son|-);"
    rb"|chronoscope1;(-?\d+\.\d\d);(-?\d+\.\d\d);(\d+);(\d+);(\d+);"
    rb"|finishchrono1"
)


def x(display, *args):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(args, env=env, capture_output=True, timeout=30, check=False)


def screenshot(display, path):
    x(display, "import", "-window", "root", path)
    print(f"screenshot {path}")


def wait_for_window(display, caption, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        found = x(display, "xdotool", "search", "--onlyvisible", "--name", f"^{caption}$")
        ids = found.stdout.split()
        if ids:
            return ids[0].decode()
        time.sleep(0.2)
    return None


def press(display, window, key):
    # Held for 150 ms: the station polls the key state, it does not wait for
    # a key message.
    x(display, "xdotool", "windowfocus", "--sync", window)
    x(display, "xdotool", "keydown", key)
    time.sleep(0.15)
    x(display, "xdotool", "keyup", key)


def send(sock, word):
    sock.sendall(word.encode("ascii"))
    # One command per read on the station's side.
    time.sleep(0.3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--display", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--key")
    args = parser.parse_args()

    if not wait_for_window(args.display, "Condora", 60):
        sys.exit("the main menu did not show")
    screenshot(args.display, os.path.join(args.shots, "main-menu.png"))

    if args.key:
        sock = PskLink(args.port, read_key(args.key))
    else:
        sock = socket.create_connection(("127.0.0.1", args.port), timeout=10)
    send(sock, "chronoscope")
    window = wait_for_window(args.display, "Condora - Chronoscope", 30)
    if not window:
        sys.exit("the chronoscope window did not show")
    time.sleep(1)
    screenshot(args.display, os.path.join(args.shots, "chronoscope.png"))

    send(sock, "gochronoscope1")
    buffer = b""
    announced = []
    stats = []
    finished = False
    next_word = "Voyant"  # step 1 of the built-in programme is a light
    started = time.monotonic()
    sock.settimeout(1.0)
    while not finished and time.monotonic() - started < 150:
        try:
            data = sock.recv(4096)
        except socket.timeout:
            continue
        if not data:
            break
        buffer += data
        while True:
            match = MESSAGE.search(buffer)
            if not match:
                break
            buffer = buffer[match.end():]
            text = match.group(0).decode("ascii")
            print(f"{time.monotonic() - started:7.3f}  {text}")
            if match.group(1):
                step = int(match.group(1))
                announced.append(step)
                # The message at the start and the one of tick 1 both say
                # 1/17; each later one means step k is on now.
                if len(announced) >= 2:
                    if len(announced) == 2:  # step 1's light is on for a second
                        screenshot(args.display, os.path.join(args.shots, "chronoscope-run.png"))
                    press(args.display, window, "p" if next_word == "Voyant" else "a")
                next_word = match.group(3).decode()
            elif match.group(4):
                stats.append(text)
            else:
                finished = True
    time.sleep(1)
    screenshot(args.display, os.path.join(args.shots, "chronoscope-end.png"))
    sock.close()

    steps_seen = sorted(set(announced))
    ok = finished and steps_seen == list(range(1, STEPS + 1)) and len(stats) == STEPS + 1
    print(
        f"chronoscope run: {len(announced)} chrononext, {len(stats)} chronoscope1, "
        f"finishchrono1 {'received' if finished else 'missing'}; "
        f"last statistics: {stats[-1] if stats else '-'}"
    )
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
