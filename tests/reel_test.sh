#!/usr/bin/env bash
# mode13-reel headless: reel_test.sh BIN
#   with 1 s a program, each of the eight in turn (and the first again after
#   the last) records exactly the frames it records alone at the same time of
#   day, so that no program leaves state behind for the next; Pause holds the
#   reel's clock with the PC; a signal ends the reel with 128 + its number,
#   also one that comes as a program hands over to the next (SIGINT too); a
#   SECONDS that is no positive number is refused with the usage and exit 2.
set -euo pipefail
bin=$1
. "$(dirname "${BASH_SOURCE[0]}")/support/wait.sh"
work=$(mktemp -d)
reel=
cleanup() {
    [ "$BASHPID" = $$ ] || return 0 # a copy of this shell killed before it ran the reel
    [ -n "$reel" ] && kill "$reel" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; [ -s "$work/err" ] && { echo "stderr:"; cat "$work/err"; }; exit 1; }
cd "$bin"

# 1 s of retraces at 25.175 MHz / (800 x 449), rounded.
each=70
programs=(fire4x4 fire2x4 fire2x2 fire2x1 plasma2x2 plasma2x1 spin3d palrot)
frames() { find "$work/reel" -name '*.png' 2>/dev/null | wc -l; }

reel_ended() { ! kill -0 "$reel" 2>/dev/null; }
# The reel running, no longer the copy of this shell that starts it (a
# signal to that ends the copy, not the reel).
reel_started() { [ "$(cat "/proc/$reel/comm" 2>/dev/null)" = mode13-reel ] || reel_ended; }
# SIGTERM to the reel ends it, exit code 143; $1 names the run.
end_by_sigterm() {
    local status=0
    kill -TERM "$reel"
    wait_until "$patience" reel_ended || fail "$1: still running $patience s after SIGTERM"
    wait "$reel" || status=$?
    reel=
    [ "$status" -eq 143 ] || fail "$1, SIGTERM: exit code $status, expected 143"
}

# record_reel FRAMES [SETTING...]: the reel of 1 s a program, headless, into
# $work/reel/ until it holds FRAMES pictures; then SIGTERM, which must end it.
record_reel() {
    local wanted=$1
    shift
    rm -rf "$work/reel"
    env VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_RECORD="$work/reel/" "$@" ./mode13-reel 1 \
        >"$work/out" 2>"$work/err" &
    reel=$!
    wait_until "$patience" reel_started || true
    # Some seconds of pictures at the VGA's pace.
    reel_recorded() { [ "$(frames)" -ge "$wanted" ] || reel_ended; }
    wait_until $((patience + wanted / 70)) reel_recorded || true
    [ "$(frames)" -ge "$wanted" ] || fail "the reel recorded only $(frames) frames"
    end_by_sigterm "the reel"
}

# same_frames PROGRAM FIRST [KEYS]: the reel's frames from FIRST on are
# PROGRAM's first $each, recorded alone with the same keys (and then q).
same_frames() {
    local name=$1 first=$2 keys=${3:+$3,} k alone in_reel
    rm -rf "$work/alone"
    VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS="$keys$((each * 5)):q" \
        VGA_RECORD="$work/alone/" "./$name" >/dev/null
    for k in $(seq "$each"); do
        alone=$(printf '%s/alone/%06d.png' "$work" "$k")
        in_reel=$(printf '%s/reel/%06d.png' "$work" $((first + k - 1)))
        cmp -s "$alone" "$in_reel" || fail "$name's frame $k (${3:-no keys}) is not the reel's frame $((first + k - 1))"
    done
}

record_reel $(((${#programs[@]} + 1) * each))
first=1
for name in "${programs[@]}" "${programs[0]}"; do
    same_frames "$name" "$first"
    first=$((first + each))
done

# Paused from retrace 10 to 200 in each program: still 1 s of its pictures.
record_reel $((2 * each)) VGA_KEYS=10:Pause,200:x
same_frames fire4x4 1 10:Pause,200:x
same_frames fire2x4 $((each + 1)) 10:Pause,200:x

# A retrace a program, so that most signals come between two: each ends it.
for attempt in $(seq 40); do
    VGA_DISPLAY=none ./mode13-reel 0.02 >/dev/null 2>"$work/err" &
    reel=$!
    wait_until "$patience" reel_started || true
    for _ in $(seq $((attempt % 8 + 1))); do kill -0 "$reel" 2>/dev/null && sleep 0.01; done
    end_by_sigterm "reel 0.02 (attempt $attempt)"
done

# The reel catching SIGINT: a script's background job starts with it
# ignored, so one sent before the reel's handler is set is lost for good.
catches_sigint() {
    local key mask
    [ "$(cat "/proc/$reel/comm" 2>/dev/null)" = mode13-reel ] || return 1
    while read -r key mask; do
        [ "$key" = SigCgt: ] && return $(((0x$mask & 1 << (2 - 1)) == 0))
    done <"/proc/$reel/status"
    return 1
} 2>/dev/null

# The same with SIGINT, Ctrl-Break: one that comes as a program hands over
# is the next program's, which it ends (255, as read_key does).
for attempt in $(seq 40); do
    VGA_DISPLAY=none ./mode13-reel 0.02 >/dev/null 2>"$work/err" &
    reel=$!
    wait_until "$patience" catches_sigint ||
        fail "reel 0.02 (attempt $attempt): SIGINT not caught after $patience s"
    for _ in $(seq $((attempt % 8 + 1))); do kill -0 "$reel" 2>/dev/null && sleep 0.01; done
    kill -INT "$reel"
    wait_until "$patience" reel_ended ||
        fail "reel 0.02 (attempt $attempt): still running $patience s after SIGINT"
    status=0
    wait "$reel" || status=$?
    reel=
    [ "$status" -eq 255 ] || fail "reel 0.02 (attempt $attempt), SIGINT: exit code $status, expected 255"
done

for bad in 0 -1 x 1e3 "" 100000; do
    status=0
    ./mode13-reel "$bad" >/dev/null 2>"$work/err" || status=$?
    [ "$status" -eq 2 ] || fail "SECONDS '$bad': exit code $status, expected 2"
    grep -q '^usage: mode13-reel \[SECONDS\]' "$work/err" || fail "SECONDS '$bad': no usage"
done
echo "each of the eight, and the first again, drew its first $each frames as alone, also paused; SIGTERM: 143, SIGINT: 255"
