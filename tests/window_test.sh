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
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^mode13$' | head -n1)
[ -n "$window" ] || { echo "no window appeared"; cat "$work/err"; exit 1; }
sleep 1 # let the fire rise a little
xdotool key --window "$window" Escape
status=0
timeout 20 tail --pid="$program" -f /dev/null || { echo "program did not end after the key"; exit 1; }
wait "$program" || status=$?
program=
[ "$status" -eq 0 ] || { echo "exit code $status, expected 0"; cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] || { echo "unexpected output:"; od -c "$work/out" | head; exit 1; }
frames=$(find "$work/frames" -name '*.png' | wc -l)
# A second of real pace is about 70 frames; allow a slow machine its due.
[ "$frames" -ge 20 ] || { echo "only $frames frames were shown"; exit 1; }
echo "window appeared, $frames frames shown, Escape ended it with exit code 0"
