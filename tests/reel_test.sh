#!/usr/bin/env bash
# mode13-reel headless: reel_test.sh BIN
#   with 1 s a program, each of the eight in turn (and the first again after
#   the last) records exactly the frames it records alone at the same time of
#   day, so that no program leaves state behind for the next; a signal ends
#   the reel with 128 + its number; a SECONDS that is no positive number is
#   refused with the usage and exit code 2.
set -euo pipefail
bin=$1
work=$(mktemp -d)
reel=
cleanup() {
    [ -n "$reel" ] && kill "$reel" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; [ -s "$work/err" ] && { echo "stderr:"; cat "$work/err"; }; exit 1; }
cd "$bin"

# 1 s of retraces at 25.175 MHz / (800 x 449), rounded.
each=70
programs=(fire4x4 fire2x4 fire2x2 fire2x1 plasma2x2 plasma2x1 spin3d palrot)
wanted=$(((${#programs[@]} + 1) * each))
frames() { find "$work/reel" -name '*.png' 2>/dev/null | wc -l; }

VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_RECORD="$work/reel/" ./mode13-reel 1 \
    >"$work/out" 2>"$work/err" &
reel=$!
for _ in $(seq 600); do
    [ "$(frames)" -ge "$wanted" ] && break
    kill -0 "$reel" 2>/dev/null || break
    sleep 0.05
done
[ "$(frames)" -ge "$wanted" ] || fail "the reel recorded only $(frames) frames"
kill -TERM "$reel"
for _ in $(seq 200); do kill -0 "$reel" 2>/dev/null || break; sleep 0.05; done
kill -0 "$reel" 2>/dev/null && fail "the reel still runs 10 s after SIGTERM"
status=0
wait "$reel" || status=$?
reel=
[ "$status" -eq 143 ] || fail "SIGTERM: exit code $status, expected 143"

first=1
for name in "${programs[@]}" "${programs[0]}"; do
    VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS="$each:x" VGA_RECORD="$work/alone-$name/" \
        "./$name" >/dev/null
    for k in $(seq "$each"); do
        alone=$(printf '%s/alone-%s/%06d.png' "$work" "$name" "$k")
        in_reel=$(printf '%s/reel/%06d.png' "$work" $((first + k - 1)))
        cmp -s "$alone" "$in_reel" || fail "$name's frame $k is not the reel's frame $((first + k - 1))"
    done
    first=$((first + each))
done

for bad in 0 -1 x 1e3 "" 100000; do
    status=0
    ./mode13-reel "$bad" >/dev/null 2>"$work/err" || status=$?
    [ "$status" -eq 2 ] || fail "SECONDS '$bad': exit code $status, expected 2"
    grep -q '^usage: mode13-reel \[SECONDS\]' "$work/err" || fail "SECONDS '$bad': no usage"
done
echo "each of the eight, and the first again, drew its first $each frames as alone; SIGTERM: 143"
