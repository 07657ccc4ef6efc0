#!/usr/bin/env bash
# A real window on a virtual X server: it appears, shows the fire, and a key
# typed into it ends the program with exit code 0.
set -euo pipefail
bin=$1
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb xdotool)" >&2; exit 1; }
done
work=$(mktemp -d)
cleanup() {
    [ -n "${program:-}" ] && kill "$program" 2>/dev/null || true
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

VGA_DISPLAY=window VGA_RECORD="$work/frames/" "$bin/fire2x2" >"$work/out" 2>"$work/err" &
program=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^fire2x2 - mode13$' 2>/dev/null | head -n1) || true
[ -n "$window" ] || { echo "no window appeared"; cat "$work/err"; exit 1; }
sleep 1 # let the fire rise a little
# The window may have been made anew as its renderer started: type into the
# one that is there now. The program may close the window before xdotool has
# sent the key's release, so its exit code says nothing: the program's does.
ended=no
for _ in 1 2 3 4 5; do
    window=$(xdotool search --onlyvisible --name '^fire2x2 - mode13$' 2>/dev/null | tail -n1) || true
    [ -n "$window" ] && xdotool key --window "$window" Escape 2>/dev/null || true
    for _ in $(seq 40); do
        kill -0 "$program" 2>/dev/null || { ended=yes; break; }
        sleep 0.05
    done
    [ "$ended" = yes ] && break
done
[ "$ended" = yes ] || { echo "program did not end after the key"; exit 1; }
status=0
wait "$program" || status=$?
program=
[ "$status" -eq 0 ] || { echo "exit code $status, expected 0"; cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] || { echo "unexpected output:"; od -c "$work/out" | head; exit 1; }
frames=$(find "$work/frames" -name '*.png' | wc -l)
# A second of real pace is about 70 frames; allow a slow machine its due.
[ "$frames" -ge 20 ] || { echo "only $frames frames were shown"; exit 1; }
echo "window appeared, $frames frames shown, Escape ended it with exit code 0"
