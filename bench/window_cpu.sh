#!/usr/bin/env bash
# The window against the plainest SDL loop (window_plain_loop), in one run,
# under a virtual X server with a window manager (openbox):
#   bench/window_cpu.sh BUILD_DIR [ROUNDS [LOAD]]
# start:  one picture, then the end: wall time and peak memory of the whole
#         process, the median of ROUNDS (default 5) runs;
# 960x720: CPU of the whole process (start-up included, as a user pays it)
#         over 350 retraces, fire2x2 and plasma2x1 in each scaling, the
#         median of ROUNDS runs;
# 3840x2880: fullscreen on a 3840x2880 desktop (the window's size checked
#         with xwininfo while it runs), 910 retraces, three runs, with LOAD
#         busy processes (default: one for each core but two) beside it.
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-5}
load=${3:-$(($(nproc) - 2))}
for tool in Xvfb xdotool xwininfo openbox /usr/bin/time; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing (apt-get install xvfb xdotool x11-utils openbox time)" >&2; exit 1; }
done
work=$(mktemp -d)
busy=()
cleanup() {
    for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "${manager:-}" ] && kill "$manager" 2>/dev/null || true
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/virtual_x.sh"
start_virtual_x "$work" 3840x2880
openbox --sm-disable >"$work/wm.log" 2>&1 &
manager=$!
# It takes new windows once it has said it is there.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

# Runs "$@" once: "user+system wall peak-kB" in $work/time (seconds to the
# millisecond from bash's own clock, the peak from /usr/bin/time), its
# standard error in $work/err.
timed() {
    local TIMEFORMAT='%3U %3S %3R'
    { time /usr/bin/time -o "$work/peak" -f '%M' "$@" >"$work/out" 2>"$work/err"; } 2>"$work/clock" ||
        { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    awk -v peak="$(cat "$work/peak")" '{ printf "%.3f %.3f %d\n", $1 + $2, $3, peak }' "$work/clock" >"$work/time"
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Column $1 of ROUNDS timed runs of "${@:2}": its median.
median_of() {
    local column=$1 i
    shift
    for i in $(seq "$rounds"); do
        timed "$@"
        cut -d' ' -f"$column" "$work/time"
    done | median
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ours=(env VGA_DISPLAY=window VGA_STATS=1)

echo "start, one picture (median of $rounds; peak memory of the last)"
printf '  %-24s %9s %9s\n' program "wall s" "peak MB"
plain_wall=$(median_of 2 "$build/bench/bin/window_plain_loop" 960 720 1)
printf '  %-24s %9s %9.1f\n' "plain loop" "$plain_wall" "$(awk '{ print $3 / 1024 }' "$work/time")"
wall=$(median_of 2 "${ours[@]}" VGA_KEYS=1:Esc "$build/bin/fire2x2")
printf '  %-24s %9s %9.1f   (%s x plain)\n' fire2x2 "$wall" "$(awk '{ print $3 / 1024 }' "$work/time")" \
    "$(ratio "$wall" "$plain_wall")"

echo "960x720, CPU of the whole process over 350 retraces (median of $rounds)"
printf '  %-24s %9s\n' program "CPU s"
plain=$(median_of 1 "$build/bench/bin/window_plain_loop" 960 720 350)
printf '  %-24s %9s\n' "plain loop" "$plain"
for program in fire2x2 plasma2x1; do
    for scale in sharp integer nearest; do
        cpu=$(median_of 1 "${ours[@]}" VGA_SCALE=$scale VGA_KEYS=350:Esc "$build/bin/$program")
        printf '  %-24s %9s   (%s x plain)  %s\n' "$program, $scale" "$cpu" "$(ratio "$cpu" "$plain")" \
            "$(grep '^stats:' "$work/err")"
    done
done

# The size of the window named $1 as xwininfo has it, once it is shown.
window_size() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1) || return 0
    for _ in $(seq 100); do
        size=$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
        [ "$size" = 3840x2880 ] && break
        sleep 0.05
    done
    echo "$size"
}

# One 4K run of "$@" in the background: the window's size and the run's line.
run_4k() {
    local name=$1 size
    shift
    "$@" >"$work/out" 2>"$work/err" &
    local pid=$!
    size=$(window_size "$name")
    wait "$pid" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    printf '%s  %s\n' "$size" "$(cat "$work/out" "$work/err" | grep -E '^(stats|plain):')"
}

echo "3840x2880 fullscreen, 910 retraces, $load busy processes beside it"
for _ in $(seq "$load"); do
    sh -c 'while :; do :; done' &
    busy+=($!)
done
for round in 1 2 3; do
    printf '  %-24s %s\n' "plain loop" "$(run_4k '^plain loop$' "$build/bench/bin/window_plain_loop" 3840 2880 910 fullscreen)"
    for scale in sharp nearest; do
        printf '  %-24s %s\n' "fire2x2, $scale" "$(run_4k '^fire2x2 - mode13' \
            "${ours[@]}" VGA_FULLSCREEN=1 VGA_SCALE=$scale VGA_KEYS=910:Esc "$build/bin/fire2x2")"
    done
done
