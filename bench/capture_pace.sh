#!/usr/bin/env bash
# A capture as a user makes one, at real pace in a window under openbox:
# Ctrl+Shift+F5, SECONDS (20) of plasma2x1 (every pixel moves) as MP4, Ctrl+Shift+F5
# again, at 960x720 and fullscreen at 3840x2880. For each, one Markdown row: the
# run's stats line (its late retraces), the same run without a capture, and
# the capture's frames against the retraces it spans (a retrace lost shows
# as a frame held longer). Other load on the machine shows in both runs.
#   bench/capture_pace.sh [BUILD_DIR] [SECONDS]
set -uo pipefail

build=${1:-build}
seconds=${2:-20}
for tool in Xvfb xdotool openbox ffprobe; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing (apt-get install xvfb xdotool openbox ffmpeg)" >&2; exit 1; }
done
work=$(mktemp -d)
program= manager= server=
cleanup() {
    [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/virtual_x.sh"
start_virtual_x "$work" 3840x2880
openbox --sm-disable >"$work/wm.log" 2>&1 &
manager=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

late() { sed -n 's/^stats: .* \([0-9]*\) late retraces$/\1/p' "$work/err"; }

# One run of plasma2x1 for SECONDS + 2 s; with $1 = capture, Ctrl+Shift+F5
# a second in and SECONDS later. Extra settings in "${@:2}".
run() {
    local capture=$1 window
    shift
    rm -f "$work"/shots/*
    mkdir -p "$work/shots"
    env VGA_DISPLAY=window VGA_STATS=1 VGA_CAPTURE=mp4 VGA_SCREENSHOT_DIR="$work/shots" "$@" \
        "$build/bin/plasma2x1" >/dev/null 2>"$work/err" &
    program=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^plasma2x1 - mode13' | head -n1)
    sleep 1
    [ "$capture" = capture ] && xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+shift+F5
    sleep "$seconds"
    [ "$capture" = capture ] && xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+shift+F5
    sleep 1
    xdotool windowactivate --sync "$window" key --clearmodifiers Escape
    wait "$program"
    program=
}

row() { # label settings...
    local label=$1 alone with video frames span
    shift
    run none "$@"
    alone=$(late)
    run capture "$@"
    with=$(late)
    video=$(sed -n 's/^capture: saved //p' "$work/err")
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$video")
    span=$(ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 "$video" | sort -n | tail -1)
    printf '| %s, %s s of MP4 | %s late retraces (%s without a capture) | %s frames for %s retraces |\n' \
        "$label" "$seconds" "$with" "$alone" "$frames" "$((span / 1796 + 1))"
}

echo "| capture | the run's stats | the capture |"
echo "|---|---|---|"
row "960x720 window"
row "3840x2880 fullscreen" VGA_FULLSCREEN=1
