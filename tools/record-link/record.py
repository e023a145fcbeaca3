#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Records what a real station sends on its examiner link during one scripted
run, for the console's derivation tests.

Starts Xvfb and the built station (`condora --examiner-link --examiner-port 0`),
connects as the console, sends the run's command words and plays the
candidate with xdotool, and writes every read of the socket and every command
sent, one per line:

    +MS in TEXT      bytes read MS milliseconds after the first command
    +MS out WORD     a command word sent

TEXT is the bytes as read, with '\\' and bytes outside printable ASCII written
as \\xNN. Usage:

    tools/record-link/record.py BUILD_DIR SCENARIO OUTPUT
    SCENARIO: chronoscope | vcm | coordination | lahy
"""
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time


def escape(data):
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b != 0x5C:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


class Session:
    def __init__(self, build_dir):
        self.home = tempfile.mkdtemp(prefix="condora-record-")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise SystemExit("Xvfb gave no display")
            number += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip(),
                        QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=self.home)
        self.station = subprocess.Popen(
            [os.path.join(build_dir, "condora"), "--examiner-link", "--examiner-port", "0",
             "--settings", os.path.join(self.home, "param.ini")],
            cwd=build_dir, env=self.env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        port = None
        deadline = time.monotonic() + 20
        while port is None and time.monotonic() < deadline:
            line = self.station.stderr.readline().decode(errors="replace")
            match = re.search(r"sur le port (\d+)", line)
            if match:
                port = int(match.group(1))
        if port is None:
            raise SystemExit("the station did not open its examiner link")
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.setblocking(False)
        self.start = None
        self.lines = []
        self.received = b""

    def now_ms(self):
        return int((time.monotonic() - self.start) * 1000) if self.start else 0

    def send(self, word):
        if self.start is None:
            self.start = time.monotonic()
        self.lines.append("+%d out %s" % (self.now_ms(), word))
        self.sock.sendall(word.encode())

    def pump(self, seconds):
        """Reads what arrives for `seconds`, logging every read."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.sock], [], [], min(left, 0.05))
            if ready:
                data = self.sock.recv(65536)
                if not data:
                    raise SystemExit("the station closed the link")
                self.lines.append("+%d in %s" % (self.now_ms(), escape(data)))
                self.received += data

    def wait_for(self, pattern, seconds):
        """Reads until the received bytes match `pattern` (a regex on bytes)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            match = re.search(pattern, self.received)
            if match:
                return match
            self.pump(0.02)
        raise SystemExit("timed out waiting for %r" % pattern)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def focus(self, caption):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            window = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % caption)
            if window:
                window = window.split()[0]
                self.xdotool("windowfocus", "--sync", window)
                return window
            self.pump(0.1)
        raise SystemExit("no window %r" % caption)

    def hold(self, key, ms):
        self.xdotool("keydown", key)
        self.pump(ms / 1000)
        self.xdotool("keyup", key)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def close(self):
        self.sock.close()
        for process in (self.station, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


def chronoscope(s):
    # Step 3 is answered with the wrong key and step 5 not at all; the others
    # with the right key, a quarter of a second or so after the stimulus.
    s.send("chronoscope")
    s.focus("Condora - Chronoscope")
    s.send("gochronoscope1")
    stimulus = {1: "Voyant"}
    seen = 0
    while True:
        found = list(re.finditer(rb"chrononext;(\d+)/(\d+);([A-Za-z-]+);", s.received))
        for m in found[seen:]:
            k = int(m.group(1))
            stimulus[k + 1] = m.group(3).decode()
            if seen == 0 and k == 1:
                seen += 1
                continue  # the start's own message: no stimulus yet
            seen += 1
            if k == 5:
                continue
            right = "p" if stimulus[k] == "Voyant" else "a"
            wrong = "a" if right == "p" else "p"
            s.pump(0.2)
            s.hold(wrong if k == 3 else right, 60)
        if s.received.count(b"finishchrono1") >= 2:
            break
        s.pump(0.02)
    s.pump(0.5)


def vcm(s):
    s.send("vcm")
    window = s.focus("Condora - VCM")
    s.send("govcm")
    # The question panel of the window: the first and fourth category boxes
    # and the test's OK button, in window coordinates.
    box1, box4, ok = (48, 396), (326, 396), (542, 526)
    for question in range(5):
        s.pump(6.2)  # warning, blank, photograph, then the panel opens
        if question in (0, 2):
            s.click(window, *box1)
        if question == 2:
            s.click(window, *box4)
        s.pump(0.5)
        s.click(window, *ok)
    s.wait_for(rb"vcm;\d+;\d+;\d+;", 15)
    s.pump(0.5)


def coordination(s):
    # Car 1 is pushed off its road three times, car 2 twice, after the
    # first five seconds of the clock, when exits count.
    s.send("voiture")
    s.focus("Condora - Coordination")
    s.send("govoiture")
    s.pump(7)
    for key, ms in (("a", 900), ("o", 700), ("a", 900), ("p", 800), ("z", 1000)):
        s.hold(key, ms)
        s.pump(1.5)
    s.wait_for(rb"vtrfin", 120)
    s.pump(0.5)


def lahy(s):
    # From where the window puts the dot, right then down into the end disc,
    # wandering a little on the way.
    s.send("lahy")
    s.focus("Condora - Lahy")
    s.send("golahy")
    s.pump(0.5)
    for key, ms in (("s", 400), ("m", 200), ("l", 200), ("m", 200), ("s", 560)):
        s.hold(key, ms)
    s.wait_for(rb"lahfin;", 30)
    s.pump(0.5)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    build_dir, scenario, output = sys.argv[1:]
    s = Session(os.path.abspath(build_dir))
    try:
        {"chronoscope": chronoscope, "vcm": vcm, "coordination": coordination,
         "lahy": lahy}[scenario](s)
    finally:
        s.close()
    with open(output, "w") as f:
        f.write("# %s run of the real station over loopback, recorded by "
                "tools/record-link/record.py\n" % scenario)
        f.write("\n".join(s.lines) + "\n")


if __name__ == "__main__":
    main()
