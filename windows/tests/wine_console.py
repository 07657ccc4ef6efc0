#!/usr/bin/env python3
"""A Windows program with VGA_DISPLAY=terminal in wine's console on a
pseudo-terminal: it takes the screen, draws (half blocks in xterm colours,
or sixel pictures where VGA_TERMINAL=sixel), ends on a typed key with CODE
and gives the screen back. Keys go through the console, or through a pipe
on standard input (as a terminal sends them: escape sequences whole);
"answers" sends through the pipe, before anything, what a sixel terminal
answers the display's questions, and the display must draw sixel.
usage: wine_console.py FOLDER PROGRAM KEY CODE console|pipe|answers [VGA_TERMINAL]"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

TAKE = b"\x1b[?1049h\x1b[?25l\x1b[?7l"
GIVE_BACK = b"\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"
HALF_BLOCK = "\u2580".encode()
SIXEL_BEGIN = b"\x1bP9;1;0q"

folder, program, key, code, keys_by = sys.argv[1:6]
key, code = key.encode(), int(code)
env = dict(os.environ, VGA_DISPLAY="terminal", TERM="xterm-256color")
env.pop("COLORTERM", None)
if len(sys.argv) > 6:
    env["VGA_TERMINAL"] = sys.argv[6]
# A VT340's text area and cell in pixels, and its device attributes (4: sixel).
ANSWERS = b"\x1b[4;500;800t\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c"
drawn = SIXEL_BEGIN if env.get("VGA_TERMINAL") == "sixel" or keys_by == "answers" else HALF_BLOCK

screen, terminal = os.openpty()
fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def own_terminal():
    os.setsid()
    fcntl.ioctl(1, termios.TIOCSCTTY, 0)


child = subprocess.Popen(["wine", f"./{program}.exe"], cwd=folder, env=env,
                         stdin=terminal if keys_by == "console" else subprocess.PIPE,
                         stdout=terminal, stderr=terminal, preexec_fn=own_terminal)
os.close(terminal)
if keys_by == "answers":
    child.stdin.write(ANSWERS)
    child.stdin.flush()


def fail(why):
    if child.poll() is None:
        child.kill()
        child.wait()
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


def take_output(wait):
    ready, _, _ = select.select([screen], [], [], wait)
    if not ready:
        return b""
    try:
        return os.read(screen, 1 << 16)
    except OSError:
        return b""


out, typed = b"", False
deadline = time.monotonic() + 60
while time.monotonic() < deadline and child.poll() is None:
    out += take_output(0.1)
    # wine's console breaks the lines it passes on at the terminal's width
    # (CR CR LF), inside sequences too, wrap off or not.
    if not typed and drawn in out.replace(b"\r\r\n", b""):
        if keys_by != "console":
            child.stdin.write(key)
            child.stdin.flush()
        else:
            os.write(screen, key)
        typed = True
if child.poll() is None:
    fail(f"{program} did not end within 60 s (typed: {typed}; {len(out)} bytes shown)")
while data := take_output(0.2):  # what is left after the end
    out += data
out = out.replace(b"\r\r\n", b"")
if not typed:
    fail(f"nothing drawn: {out[:300]!r}")
if TAKE not in out:
    fail(f"the screen was not taken: {out[:100]!r}")
if drawn == HALF_BLOCK and (b"\x1b[38;5;" not in out or b"\x1b[38;2;" in out):
    fail("not drawn in the xterm colours TERM asks for")
if drawn == SIXEL_BEGIN and (out.count(SIXEL_BEGIN) > out.count(b"\x1b\\") or HALF_BLOCK in out):
    fail("a sixel picture not ended, or half blocks among the pictures")
if GIVE_BACK not in out[-200:]:
    fail(f"the screen was not given back: {out[-200:]!r}")
if child.returncode != code:
    fail(f"ended with {child.returncode}, not {code}")
print(f"{program} in wine's console: {out.count(drawn)} x {drawn!r} in {len(out)} bytes, "
      f"{key!r} typed through the {keys_by}, exit {child.returncode}")
