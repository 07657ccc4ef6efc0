#!/usr/bin/env bash
# The Windows window against the plainest Win32 loop (win32_plain_loop, a
# StretchDIBits loop), in one run, under wine on a virtual X server with a
# window manager (openbox), in a wine prefix made for the run:
#   bench/wine_window_cpu.sh WINDOWS_BUILD_DIR [ROUNDS]
# Each run is counted whole: the program's process (user + system, from
# /usr/bin/time), wine's own processes of the prefix (its server, explorer,
# services: their CPU over the run) and the X server's, and their sum.
# start:       one picture, then the end: wall time and the sum's CPU;
# per retrace: the sum's CPU over 350 retraces less that of one picture,
#              over the 349 retraces between;
# fire2x2 and plasma2x1 at 960x720, the median of ROUNDS (default 5) runs
# taken in turn with the plain loop's, each as a ratio to the plain loop's.
# These are wine's figures: wine's GDI and its X11 driver, not Windows'.
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-5}
for tool in wine wineserver wineboot Xvfb openbox xprop /usr/bin/time; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing (apt-get install wine wine64 xvfb openbox x11-utils time)" >&2; exit 1; }
done
work=$(mktemp -d)
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${manager:-}" ] && kill "$manager" 2>/dev/null || true
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../tests/support/wait.sh"
. "$here/../tests/support/virtual_x.sh"
start_virtual_x "$work"
openbox --sm-disable >"$work/wm.log" 2>&1 &
manager=$!
manager_there() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 60 manager_there || { echo "openbox did not start" >&2; exit 1; }
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The server stays between runs, as on a desktop where wine is already up.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1

# CPU so far, in seconds, of every thread of the given processes (the
# scheduler's count in nanoseconds, finer than clock ticks).
cpu_of() { for p in "$@"; do cat /proc/"$p"/task/*/schedstat 2>/dev/null; done | awk '{ t += $1 } END { printf "%.4f\n", t / 1e9 }'; }
# The prefix's own processes (its server and services), by their environment.
wine_processes() {
    local p
    for p in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "${p#/proc/}"
    done
    return 0
}

# Runs "$@" once from the programs' folder: "wall program wine x sum" in
# $work/time, its stats line in $work/stats.
timed() {
    local TIMEFORMAT='%3R' wine_before x_before others
    others=$(wine_processes)
    wine_before=$(cpu_of $others) x_before=$(cpu_of "$server")
    { time (cd "$build/bin" && /usr/bin/time -o "$work/cpu" -f '%U %S' "$@" >"$work/out" 2>"$work/err"); } \
        2>"$work/clock" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    awk -v wall="$(cat "$work/clock")" -v w="$(awk -v a="$wine_before" -v b="$(cpu_of $others)" 'BEGIN { print b - a }')" \
        -v x="$(awk -v a="$x_before" -v b="$(cpu_of "$server")" 'BEGIN { print b - a }')" \
        '{ p = $1 + $2; printf "%.3f %.3f %.3f %.3f %.3f\n", wall, p, w, x, p + w + x }' "$work/cpu" >"$work/time"
    grep -hE '^(stats|plain):' "$work/err" "$work/out" >"$work/stats" || true
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

names=("plain loop" "fire2x2, sharp" "plasma2x1, sharp" "plasma2x1, nearest")
# The command of entry $1 of `names` for $2 retraces.
command_of() {
    local n=$1 retraces=$2
    local window=(env VGA_DISPLAY=window VGA_STATS=1 VGA_KEYS="$retraces:Esc")
    case $n in
    0) echo wine "$build/bench/bin/win32_plain_loop.exe" 960 720 "$retraces" ;;
    1) echo "${window[@]}" VGA_SCALE=sharp wine ./fire2x2.exe ;;
    2) echo "${window[@]}" VGA_SCALE=sharp wine ./plasma2x1.exe ;;
    3) echo "${window[@]}" VGA_SCALE=nearest wine ./plasma2x1.exe ;;
    esac
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(wine --version)"
for _ in $(seq "$rounds"); do
    for n in "${!names[@]}"; do
        # shellcheck disable=SC2046
        timed $(command_of "$n" 1)
        cat "$work/time" >>"$work/one.$n"
        timed $(command_of "$n" 350)
        cat "$work/time" >>"$work/many.$n"
        cp "$work/stats" "$work/stats.$n"
    done
done
column() { cut -d' ' -f"$2" "$1" | median; }
printf '%-20s %8s %8s %8s %8s %8s %8s   %s\n' "960x720, under wine" "start s" "CPU s" "program" "wine" "X" "per ret." \
    "x plain: start, its CPU, per retrace"
for n in "${!names[@]}"; do
    wall=$(column "$work/one.$n" 1) start_cpu=$(column "$work/one.$n" 5)
    program=$(column "$work/many.$n" 2) wine_cpu=$(column "$work/many.$n" 3) x=$(column "$work/many.$n" 4)
    per=$(awk -v m="$(column "$work/many.$n" 5)" -v o="$start_cpu" 'BEGIN { printf "%.3f", (m - o) / 349 * 1000 }')
    if [ "$n" = 0 ]; then plain_wall=$wall plain_start=$start_cpu plain_per=$per; fi
    printf '%-20s %8s %8s %8s %8s %8s %6s ms   %s %s %s  %s\n' "${names[$n]}" "$wall" "$start_cpu" \
        "$program" "$wine_cpu" "$x" "$per" "$(ratio "$wall" "$plain_wall")" \
        "$(ratio "$start_cpu" "$plain_start")" "$(ratio "$per" "$plain_per")" "$(cat "$work/stats.$n")"
done
echo "(program, wine, X: CPU s over 350 retraces, start-up included; medians of $rounds)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
