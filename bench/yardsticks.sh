#!/usr/bin/env bash
# Checks that each yardstick measures what it says, before its figures are
# believed:
#   bench/yardsticks.sh BUILD_DIR [WINDOWS_BUILD_DIR]
# - the plain window loop shows every frame it is asked for, at 70.086 Hz:
#   F frames take F retraces by the wall clock (never less), the first one
#   retrace after the start, not two; its window has the size asked for;
# - the X server's CPU, as window_cpu.sh counts it, grows while the plain
#   loop's pictures go to the window;
# - with a Windows build, the plain Win32 loop (win32_plain_loop, under wine
#   in a prefix made for the run) the same: every frame asked for, F frames
#   in F retraces, the first one retrace after the start, its window's
#   client area the size asked for, the X server busy while it draws;
# - the memcpy floor copies the bytes a frame writes, 320 x 200 of one byte;
# - window/plain_loop_nearest writes width x height 4-byte pixels, each the
#   nearest picture pixel (the benchmark checks each against the rule);
# - palrot/frame turns the DAC once a frame (the benchmark checks the DAC),
#   and spin3d/frame draws the default cloud: between one and five pixels
#   a point of its file;
# Ends 0 with "yardsticks: N checks passed", else 1 naming each one that
# failed. Wall-clock bounds above allow a retrace of lateness, so run it on
# a machine that is not overloaded (a deadline missed is reported as such).
set -uo pipefail
build=$(cd "$1" && pwd)
for tool in Xvfb xwininfo xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb x11-utils xdotool)" >&2; exit 1; }
done
work=$(mktemp -d)
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/virtual_x.sh"
start_virtual_x "$work"

passed=0 failed=0
check() { # what, then a command that succeeds when it holds
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what" >&2
    fi
}
# True when awk's expression over the given variables holds.
holds() { awk "BEGIN { exit !($1) }"; }

# One retrace: 800 x 449 pixels at 25.175 MHz.
retrace=$(awk 'BEGIN { printf "%.9f", 800 * 449 / 25175000 }')
now() { date +%s.%N; }

# The plain loop: "plain: F frames in T s, L deadlines missed, C s of CPU, WxH".
# The X server's CPU so far, as window_cpu.sh counts it.
server_cpu() { cat /proc/"$server"/task/*/schedstat | awk '{ t += $1 } END { printf "%.4f\n", t / 1e9 }'; }

# With `look`, its window's size while it runs, in `size`.
# `loop` is the command of the loop, `title` its window's name.
loop=("$build/bench/bin/window_plain_loop")
title='^plain loop$'
plain() { # frames [look]: runs it at 960x720; sets frames_shown, loop_s, missed, wall_s, server_s
    local start line id before
    before=$(server_cpu)
    start=$(now)
    "${loop[@]}" 960 720 "$1" >"$work/plain" 2>&1 &
    local pid=$!
    if [ "${2:-}" = look ]; then
        id=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n1)
        size=none
        [ -n "$id" ] && size=$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    fi
    wait "$pid"
    wall_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
    server_s=$(awk -v a="$before" -v b="$(server_cpu)" 'BEGIN { print b - a }')
    line=$(grep '^plain:' "$work/plain")
    read -r frames_shown loop_s missed <<<"$(sed -E 's/^plain: ([0-9]+) frames in ([0-9.]+) s, ([0-9]+) deadlines missed.*/\1 \2 \3/' <<<"$line")"
    echo "  plain loop, $1 frames: $line (wall clock $(printf '%.3f' "$wall_s") s, X server $server_s s)"
}

# The checks of a plain loop, named $1.
plain_checks() {
    echo "$1, 960x720 (one retrace: $retrace s)"
    frames=140
    plain "$frames" look
    check "$1 showed $frames frames, not ${frames_shown:-none}" [ "${frames_shown:-}" = "$frames" ]
    check "its window is 960x720, not $size" [ "$size" = 960x720 ]
    # Each picture is 2.7 MB for the server to copy: more than 10 us of its time.
    check "the X server used $server_s s for $frames pictures of $1: not counted" \
        holds "$server_s > $frames * 0.00001"
    check "$frames frames took ${wall_s} s by the wall clock, less than $frames retraces" \
        holds "$wall_s >= $frames * $retrace"
    check "$frames frames took $loop_s s by its own clock, not $frames retraces" \
        holds "$loop_s >= $frames * $retrace - 0.005 && ($missed > 0 || $loop_s < ($frames + 1) * $retrace)"
    [ "${missed:-0}" = 0 ] || echo "  ($missed deadlines missed: the machine is too busy for the upper bound)"
    plain 1
    check "one frame of $1 took $loop_s s, not one retrace" \
        holds "$loop_s >= $retrace - 0.001 && ($missed > 0 || $loop_s < 1.5 * $retrace)"
}
plain_checks "the plain window loop"

if [ -n "${2:-}" ]; then
    windows_build=$(cd "$2" && pwd)
    command -v wine >/dev/null || { echo "wine is missing (apt-get install wine wine64)" >&2; exit 1; }
    export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wineboot -i >/dev/null 2>&1
    loop=(wine "$windows_build/bench/bin/win32_plain_loop.exe")
    plain_checks "the plain Win32 loop under wine"
fi

echo "mode13_bench's yardsticks"
"$build/bench/bin/mode13_bench" --benchmark_min_time=0.01 \
    --benchmark_filter='^(floor/memcpy64000|window/plain_loop_nearest/.*|palrot/frame|spin3d/frame)$' \
    >"$work/bench" 2>&1
sed 's/^/  /' "$work/bench" | grep -v '^  $' | head -n 8
# The benchmark's own counter NAME in its first line (the last of that name:
# the floor's come first).
counter() { awk -v b="$1" -v c="$2=" '$1 == b { for (i = 2; i <= NF; ++i) if (index($i, c) == 1) v = substr($i, length(c) + 1); print v; exit }' "$work/bench"; }
floor_bytes=$(awk '/ floor +[0-9.]+ us/ { for (i = 1; i <= NF; ++i) if ($i ~ /^bytes=/) { print substr($i, 7); exit } }' "$work/bench")
check "the floor copies ${floor_bytes:-no} bytes, not a frame's $((320 * 200))" [ "${floor_bytes:-}" = $((320 * 200)) ]
for size in 960/720 1920/1080 3840/2880; do
    w=${size%/*} h=${size#*/}
    check "window/plain_loop_nearest/$size wrote $(counter "window/plain_loop_nearest/$size" bytes) bytes, not $((w * h * 4))" \
        [ "$(counter "window/plain_loop_nearest/$size" bytes)" = $((w * h * 4)) ]
done
check "a yardstick failed its own check: $(grep -h 'not run' "$work/bench" | head -n1)" \
    sh -c "! grep -q 'not run' '$work/bench'"
cloud=$(($(stat -c %s "$build/bin/KOCKA5.PT3") / 6))
lit=$(counter spin3d/frame lit)
check "spin3d/frame lit ${lit:-no} pixels, not the crosses of the default cloud's $cloud points" \
    holds "${lit:-0} >= $cloud && ${lit:-0} <= 5 * $cloud"
check "palrot/frame ran" grep -q '^palrot/frame ' "$work/bench"

echo "yardsticks: $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
