#!/usr/bin/env bash
# Save-to-picture latency of `mode13 dev` for a one-file effect (the project
# of `mode13 new`), against the build alone of the same edit, in one run,
# under a virtual X server, with the kit installed alone into a scratch
# prefix:
#   bench/dev_reload.sh BUILD_DIR [SAVES]
# Each of SAVES (default 15) saves changes the effect's colours; the latency
# is from the moment before the save to the first pixel of the window in a
# colour the old build never showed (window_change reading the window back
# from the X server again and again), the dev session's own count beside it;
# the window is then checked to be the one the session opened, at its size
# (xwininfo). The floor: `cmake --build` of the same edits, timed from the
# same moment, outside the session.
set -euo pipefail
build=$(cd "$1" && pwd)
saves=${2:-15}
for tool in Xvfb xdotool xwininfo bc; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
session= server= watcher=
cleanup() {
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
    [ -n "$session" ] && kill -TERM "$session" 2>/dev/null && wait "$session" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build" --component kit --prefix "$work/kit" >/dev/null
export PATH="$work/kit/bin:$PATH"
. "$(dirname "$0")/../tests/support/virtual_x.sh"
start_virtual_x "$work"

(cd "$work" && mode13 new ripple >/dev/null)
source="$work/ripple/ripple.cpp"
cp "$source" "$work/original.cpp"
# Edit k: the rings' blue a shade lower, saved in place (component 0..63).
edit() {
    sed "s|static_cast<std::uint8_t>(level);|static_cast<std::uint8_t>(level * $((63 - $1 % 32)) / 63);|" \
        "$work/original.cpp" >"$source"
}
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The floor: the same edits built alone.
cmake -S "$work/ripple" -B "$work/floor" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/kit" >/dev/null
cmake --build "$work/floor" >/dev/null
for k in $(seq "$saves"); do
    edit "$k"
    start=$(now)
    cmake --build "$work/floor" >/dev/null
    echo "$(now) - $start" | bc
done >"$work/floor.times"

VGA_SCALE=nearest setsid mode13 dev "$work/ripple" >"$work/log" 2>&1 </dev/null &
session=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^ripple - mode13 dev$' | head -n1)
lines() { grep -c 'on screen .* after the save' "$work/log" || true; }
for _ in $(seq 300); do grep -q 'watching' "$work/log" && break; sleep 0.05; done
coproc WATCH { exec "$build/bench/bin/window_change" "$window"; }
watcher=$WATCH_PID
for k in $(seq "$saves"); do
    # Each save after the previous build's picture, as a person saves.
    sleep 0.3
    seen=$(lines)
    echo learn >&"${WATCH[1]}"
    read -r answer <&"${WATCH[0]}"
    [ "$answer" = ready ] || { echo "window_change: $answer" >&2; exit 1; }
    start=$(now)
    edit "$k"
    read -r answer changed read_time <&"${WATCH[0]}"
    [ "$answer" = changed ] || { echo "save $k: the window never changed" >&2; cat "$work/log" >&2; exit 1; }
    echo "$changed - $start" | bc >>"$work/dev.times"
    echo "$read_time" >>"$work/read.times"
    # The host's line for the same picture, before the next save.
    until [ "$(lines)" -gt "$seen" ]; do
        sleep 0.005
        kill -0 "$session" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
    done
done
# The one window of the session, at its size.
size=$(xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\): *//p' | tr '\n' x)
[ "$size" = 960x720x ] || { echo "the window is $size, not 960x720" >&2; exit 1; }
grep -o 'on screen [0-9.]* s' "$work/log" | awk '{ print $3 }' >"$work/host.times"

dev=$(median <"$work/dev.times")
floor=$(median <"$work/floor.times")
host=$(median <"$work/host.times")
printf 'saves: %d, window %s\n' "$saves" "${size%x}"
printf 'save to pixels (median):    %.3f s  (min %.3f, max %.3f; one read of the window %.3f s)\n' "$dev" \
    "$(sort -g "$work/dev.times" | head -n1)" "$(sort -g "$work/dev.times" | tail -n1)" \
    "$(median <"$work/read.times")"
printf 'the dev session'"'"'s own count:   %.3f s  (from the save it saw to the first picture)\n' "$host"
printf 'floor, the build alone:     %.3f s\n' "$floor"
printf 'ratio to the floor:         %.2f\n' "$(echo "$dev / $floor" | bc -l)"
awk -v d="$dev" 'BEGIN { exit !(d < 1.5) }' || { echo "over the bound of 1.5 s" >&2; exit 1; }
