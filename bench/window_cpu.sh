#!/usr/bin/env bash
# The window against the plainest SDL loop (window_plain_loop), in one run,
# under a virtual X server with a window manager (openbox):
#   bench/window_cpu.sh BUILD_DIR [ROUNDS [LOAD]]
# start:  one picture, then the end: wall time and peak memory of the whole
#         process, the median of ROUNDS (default 5) runs;
# 960x720: CPU of the whole process (start-up included, as a user pays it)
#         and of the X server over the same run, and their sum, over 350
#         retraces, fire2x2 and plasma2x1 in each scaling, the median of
#         ROUNDS runs taken in turn with the plain loop's, each against the
#         plain loop's program, server and sum;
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

# The X server's CPU so far, all its threads, in seconds (the scheduler's
# count in nanoseconds, finer than the clock ticks of /proc/PID/stat).
server_cpu() { cat /proc/"$server"/task/*/schedstat | awk '{ t += $1 } END { printf "%.4f\n", t / 1e9 }'; }

# Runs "$@" once: "user+system wall peak-kB server" in $work/time (seconds
# to the millisecond from bash's own clock, the peak from /usr/bin/time, the
# X server's CPU over the run), its standard error in $work/err.
timed() {
    local TIMEFORMAT='%3U %3S %3R' before
    before=$(server_cpu)
    { time /usr/bin/time -o "$work/peak" -f '%M' "$@" >"$work/out" 2>"$work/err"; } 2>"$work/clock" ||
        { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    awk -v peak="$(cat "$work/peak")" -v before="$before" -v after="$(server_cpu)" \
        '{ printf "%.3f %.3f %d %.3f\n", $1 + $2, $3, peak, after - before }' "$work/clock" >"$work/time"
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

load_average() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }
load_average
echo "start, one picture (median of $rounds; peak memory of the last)"
printf '  %-24s %9s %9s\n' program "wall s" "peak MB"
plain_wall=$(median_of 2 "$build/bench/bin/window_plain_loop" 960 720 1)
printf '  %-24s %9s %9.1f\n' "plain loop" "$plain_wall" "$(awk '{ print $3 / 1024 }' "$work/time")"
wall=$(median_of 2 "${ours[@]}" VGA_KEYS=1:Esc "$build/bin/fire2x2")
printf '  %-24s %9s %9.1f   (%s x plain)\n' fire2x2 "$wall" "$(awk '{ print $3 / 1024 }' "$work/time")" \
    "$(ratio "$wall" "$plain_wall")"

# One timed run of "${@:2}" added to $work/cpu.$1 as "program server sum",
# its stats line kept in $work/stats.$1.
run_into() {
    local n=$1
    shift
    timed "$@"
    awk '{ printf "%.3f %.3f %.3f\n", $1, $4, $1 + $4 }' "$work/time" >>"$work/cpu.$n"
    grep -hE '^(stats|plain):' "$work/err" "$work/out" >"$work/stats.$n" || true
}

# Median of column $2 of $work/cpu.$1.
median_column() { cut -d' ' -f"$2" "$work/cpu.$1" | median; }

echo "960x720, CPU over 350 retraces: program, X server, sum (medians of $rounds, in turn)"
printf '  %-24s %9s %9s %9s   %s\n' program "program s" "server s" "sum s" "x plain: program, server, sum"
programs=(fire2x2 plasma2x1)
scales=(sharp integer nearest)
for _ in $(seq "$rounds"); do
    run_into 1 "$build/bench/bin/window_plain_loop" 960 720 350
    n=1
    for program in "${programs[@]}"; do
        for scale in "${scales[@]}"; do
            n=$((n + 1))
            run_into $n "${ours[@]}" VGA_SCALE=$scale VGA_KEYS=350:Esc "$build/bin/$program"
        done
    done
done
read -r plain_program plain_server plain_sum <<<"$(median_column 1 1) $(median_column 1 2) $(median_column 1 3)"
printf '  %-24s %9s %9s %9s   %s\n' "plain loop" "$plain_program" "$plain_server" "$plain_sum" "$(cat "$work/stats.1")"
n=1
for program in "${programs[@]}"; do
    for scale in "${scales[@]}"; do
        n=$((n + 1))
        read -r p s t <<<"$(median_column $n 1) $(median_column $n 2) $(median_column $n 3)"
        printf '  %-24s %9s %9s %9s   %s %s %s  %s\n' "$program, $scale" "$p" "$s" "$t" \
            "$(ratio "$p" "$plain_program")" "$(ratio "$s" "$plain_server")" "$(ratio "$t" "$plain_sum")" \
            "$(cat "$work/stats.$n")"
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

# One 4K run of "$@" in the background: the window's size, the CPU of the
# program and of the X server over the run, and the run's line.
run_4k() {
    local name=$1 size before
    shift
    before=$(server_cpu)
    /usr/bin/time -o "$work/cpu" -f '%U %S' "$@" >"$work/out" 2>"$work/err" &
    local pid=$!
    size=$(window_size "$name")
    wait "$pid" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    printf '%s  program %s s, server %s s  %s\n' "$size" "$(awk '{ printf "%.2f", $1 + $2 }' "$work/cpu")" \
        "$(awk -v a="$before" -v b="$(server_cpu)" 'BEGIN { printf "%.2f", b - a }')" \
        "$(cat "$work/out" "$work/err" | grep -E '^(stats|plain):')"
}

load_average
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
load_average
