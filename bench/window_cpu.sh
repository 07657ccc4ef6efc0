#!/usr/bin/env bash
# CPU of a window program against the plainest SDL loop (window_plain_loop),
# in one run, under a virtual X server, at 960x720 and 3840x2880:
#   bench/window_cpu.sh BUILD_DIR [SECONDS [SIZES]]
# Each program is measured over the same SECONDS (default 10) after a
# second of warm-up: its CPU share from /proc, and for ours VGA_STATS.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-10}
sizes=${3:-960x720 3840x2880}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb xdotool)" >&2; exit 1; }
done
work=$(mktemp -d)
cleanup() {
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/virtual_x.sh"
start_virtual_x "$work" 3840x2880
ticks=$(getconf CLK_TCK)

# CPU seconds of process $1 so far (user + system).
cpu_of() { awk -v t="$ticks" '{ sub(/^.*\) /, ""); print ($12 + $13) / t }' "/proc/$1/stat"; }

# Runs "$@" in the background; prints its CPU share over $seconds, after a
# second of warm-up, as a percentage of one core.
measure() {
    "$@" >"$work/out" 2>"$work/err" &
    local pid=$! a b
    sleep 1
    a=$(cpu_of "$pid")
    sleep "$seconds"
    b=$(cpu_of "$pid")
    wait "$pid" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    awk -v a="$a" -v b="$b" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) / s * 100 }'
}

frames=$(((seconds + 3) * 70))
printf '%-10s %-26s %8s  %s\n' size program "% core" "pictures"
for size in $sizes; do
    w=${size%x*} h=${size#*x}
    plain=$(measure "$build/bench/bin/window_plain_loop" "$w" "$h" "$frames")
    printf '%-10s %-26s %8s  %s\n' "$size" "plain loop" "$plain" "$(cat "$work/out")"
    fullscreen=0
    [ "$size" = 3840x2880 ] && fullscreen=1
    for scale in sharp integer nearest; do
        ours=$(measure env VGA_DISPLAY=window VGA_STATS=1 VGA_FULLSCREEN=$fullscreen \
            VGA_SCALE=$scale VGA_KEYS="$frames:Esc" "$build/bin/fire2x2")
        printf '%-10s %-26s %8s  %s   (%.2f x plain)\n' "$size" "fire2x2, $scale" "$ours" \
            "$(grep '^stats:' "$work/err")" "$(awk -v a="$ours" -v b="$plain" 'BEGIN { print a / b }')"
    done
done
