#!/usr/bin/env bash
# A capture costs the program no retrace: plasma2x1 (every pixel moves) in a
# window under openbox, 20 s of it captured as MP4 (Ctrl+Shift+F5, then
# again), against a run of the same length without a capture, one after
# the other on the same server; the late retraces of their VGA_STATS lines
# are compared.
#   capture_pace_test.sh BIN window      a 960x720 window
#   capture_pace_test.sh BIN fullscreen  fullscreen at 3840x2880
# The program and its server run ahead of other work (first in, first out),
# so that the machine's load is out of the comparison (as root; elsewhere
# the test is skipped, 77): what is left is the program's and its
# recorder's own doing. The encoder runs at the ordinary priority, beside
# the load.
set -euo pipefail
bin=$1
case_name=$2
seconds=20
for tool in Xvfb xdotool openbox ffprobe chrt; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb xdotool openbox ffmpeg util-linux)" >&2; exit 1; }
done
chrt -f 1 true 2>/dev/null || { echo "skipped: no real-time priority to be had here (run as root)"; exit 77; }
work=$(mktemp -d)
program= server= manager=
cleanup() {
    [ "$BASHPID" = $$ ] || return 0
    [ -n "$program" ] && kill -KILL "$program" 2>/dev/null || true
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -z "${server:-}" ] || stop_virtual_x
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -s "$work/err" ] && { echo "stderr:"; cat "$work/err"; }
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/support/virtual_x.sh"
. "$(dirname "${BASH_SOURCE[0]}")/support/window_manager.sh"

case "$case_name" in
window) extra=() ;;
fullscreen) extra=(VGA_FULLSCREEN=1) ;;
*) echo "no case $case_name" >&2; exit 2 ;;
esac
start_virtual_x "$work" 3840x2880
chrt -a -f -p 1 "$server" >/dev/null
start_window_manager "$work" || fail "openbox did not start: $(cat "$work/wm.log")"
mkdir "$work/shots"

running() { kill -0 "$program" 2>/dev/null; }
ended() { ! running; }
err_has() { grep -q -- "$1" "$work/err"; }
# Into the window, as a user's keys come (activating it under openbox).
to_window() { timeout "$patience" xdotool windowactivate --sync "$window" "$@" 2>/dev/null || true; }

# One run of SECONDS + 2 s; with $1 = capture, Ctrl+Shift+F5 a second in
# and SECONDS later, else the window only activated at those times. Its
# stats line in $stats, its late retraces in $late.
run() {
    local what=$1 status=0
    : >"$work/err"
    env VGA_DISPLAY=window VGA_STATS=1 VGA_CAPTURE=mp4 VGA_SCREENSHOT_DIR="$work/shots" "${extra[@]}" \
        chrt -f 1 "$bin/plasma2x1" </dev/null >/dev/null 2>"$work/err" &
    program=$!
    wait_for_window '^plasma2x1 - mode13'
    [ -n "$window" ] || fail "$what: no window appeared"
    sleep 1 # the run's own time, not a wait for something
    if [ "$what" = capture ]; then
        to_window key --clearmodifiers ctrl+shift+F5
        wait_until "$patience" err_has '^capture: started ' || fail "the capture did not start"
    else
        to_window
    fi
    sleep "$seconds"
    if [ "$what" = capture ]; then
        to_window key --clearmodifiers ctrl+shift+F5
        wait_until "$patience" err_has '^capture: saved ' || fail "the capture was not saved"
    else
        to_window
    fi
    sleep 1
    to_window key --clearmodifiers Escape
    wait_until "$patience" ended || fail "$what: the program did not end after Escape"
    wait "$program" || status=$?
    program=
    [ "$status" -eq 0 ] || fail "$what: exit code $status"
    stats=$(grep '^stats: ' "$work/err") || fail "$what: no stats line"
    late=$(sed -n 's/^stats: .* \([0-9]*\) late retraces$/\1/p' <<<"$stats")
    [ -n "$late" ] || fail "$what: a stats line without late retraces: $stats"
}

run control
alone=$late alone_stats=$stats
run capture
video=$(sed -n 's/^capture: saved //p' "$work/err")
! grep -q 'fell behind' "$work/err" || fail "the program waited for the encoder: $(grep 'fell behind' "$work/err")"
# The file: one frame a retrace for the seconds it spans, a missed retrace
# a frame held longer.
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$video" </dev/null)
[ "${frames:-0}" -ge $((seconds * 70 * 9 / 10)) ] || fail "the capture holds ${frames:-no} frames for $seconds s"
# At most one retrace more than the run without: a start or an end.
[ "$late" -le $((alone + 1)) ] ||
    fail "the capture cost retraces: $late late with it ($stats), $alone without ($alone_stats)"
echo "$case_name, $seconds s of MP4: $late late retraces with the capture, $alone without; $frames frames"
