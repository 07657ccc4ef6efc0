#!/usr/bin/env python3
"""A Windows program with VGA_DISPLAY=terminal in wine's console on a
pseudo-terminal: it takes the screen, draws half blocks in xterm colours,
ends on a typed key (0) or Ctrl+C (255) and gives the screen back.
usage: wine_console.py FOLDER PROGRAM KEY CODE"""
import os
import pty
import select
import signal
import struct
import sys
import time
import fcntl
import termios

TAKE = b"\x1b[?1049h\x1b[?25l\x1b[?7l"
GIVE_BACK = b"\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"
HALF_BLOCK = "\u2580".encode()

folder, program, key, code = sys.argv[1], sys.argv[2], sys.argv[3].encode(), int(sys.argv[4])
env = dict(os.environ, VGA_DISPLAY="terminal", TERM="xterm-256color")
env.pop("COLORTERM", None)
pid, fd = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.execvpe("wine", ["wine", f"./{program}.exe"], env)
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def fail(why):
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


out, typed, ended = b"", False, None
deadline = time.monotonic() + 60
while time.monotonic() < deadline and ended is None:
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        out += data
    if not typed and HALF_BLOCK in out:
        os.write(fd, key)
        typed = True
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        ended = os.waitstatus_to_exitcode(status)
if ended is None:
    fail(f"{program} did not end within 60 s (typed: {typed}; {len(out)} bytes shown)")
while True:  # what is left after the end
    try:
        data = os.read(fd, 65536)
    except OSError:
        break
    if not data:
        break
    out += data
# wine's console breaks the lines it passes on at the terminal's width
# (CR CR LF), inside sequences too, wrap off or not.
out = out.replace(b"\r\r\n", b"")
if not typed:
    fail(f"no half block drawn: {out[:300]!r}")
if TAKE not in out:
    fail(f"the screen was not taken: {out[:100]!r}")
if b"\x1b[38;5;" not in out or b"\x1b[38;2;" in out:
    fail("not drawn in the xterm colours TERM asks for")
if GIVE_BACK not in out[-200:]:
    fail(f"the screen was not given back: {out[-200:]!r}")
if ended != code:
    fail(f"ended with {ended}, not {code}")
print(f"{program} in wine's console: {len(out)} bytes of half blocks, {key!r} typed, exit {ended}")
