#!/usr/bin/env bash
# The core in Debian's RetroArch on a virtual X server. After N frames,
# RetroArch's screenshot of the core's picture is frame N of the program's
# headless recording with the same VGA_CLOCK, for every program and for a
# point file loaded as content, and for the core as installed; a typed key
# and Ctrl+Pause end the core as they end the programs; a missing driver file
# ends palrot with its message.
set -euo pipefail
bin=$(cd "$1" && pwd)
core="$bin/mode13_libretro.so"
for tool in Xvfb xdotool retroarch convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb xdotool retroarch imagemagick)" >&2; exit 1; }
done
work=$(mktemp -d)
cleanup() {
    [ "$BASHPID" = $$ ] || return 0 # a copy of this shell, killed before it ran a program
    [ -n "${frontend:-}" ] && kill "$frontend" 2>/dev/null || true
    [ -z "${server:-}" ] || stop_virtual_x
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/support/virtual_x.sh"
start_virtual_x "$work"

# The core's options in a file of their own, saves and states in the work
# folder too.
. "$(dirname "${BASH_SOURCE[0]}")/support/retroarch.sh"
mkdir -p "$work/saves" "$work/states"
retroarch_home 'global_core_options = "true"' "core_options_path = \"$work/options.opt\"" \
    "savefile_directory = \"$work/saves\"" "savestate_directory = \"$work/states\""
export VGA_CLOCK=12:00:00.00
frames=35

# retroarch_with PROGRAM LOG [ARGS...]: RetroArch with the core set to
# PROGRAM, its log in LOG; gives up after $deadline seconds (a minute), and
# kills it five seconds later (stuck in a frame, it does not take SIGTERM).
# The core is $core, or what $installed names; $extra names a settings file
# to add.
retroarch_with() {
    local program=$1 log=$2 settings="$work/retroarch.cfg" chosen=$core
    shift 2
    printf 'mode13_program = "%s"\n' "$program" >"$work/options.opt"
    if [ -n "${installed:-}" ]; then settings+="|$installed" chosen=mode13_libretro; fi
    if [ -n "${extra:-}" ]; then settings+="|$extra"; fi
    timeout -k 5 "${deadline:-60}" retroarch -c "$work/retroarch.cfg" --appendconfig="$settings" -L "$chosen" \
        --verbose "$@" >"$log" 2>&1
}

# same_picture SHOT FRAME: equal pixels, both read by ImageMagick as RGB.
same_picture() {
    [ "$(identify -format '%wx%h' "$1")" = 320x200 ] || { echo "$1 is not 320x200"; return 1; }
    cmp -s <(convert "$1" -depth 8 rgb:-) <(convert "$2" -depth 8 rgb:-)
}

# shot_is NAME OPTION EXPECTED [CONTENT]: frame $frames in RetroArch with the
# core option OPTION is the picture EXPECTED.
shot_is() {
    local name=$1 option=$2 expected=$3 content=("${@:4}")
    retroarch_with "$option" "$work/$name.log" --max-frames=$frames --max-frames-ss \
        --max-frames-ss-path="$work/$name.png" "${content[@]}" ||
        { echo "$name: RetroArch failed"; tail -n 20 "$work/$name.log"; return 1; }
    same_picture "$work/$name.png" "$expected" ||
        { echo "$name: RetroArch's frame $frames differs from the recording"; return 1; }
}

# shot_matches NAME OPTION PROGRAM [CONTENT]: frame $frames in RetroArch with
# the core option OPTION, and of PROGRAM headless.
shot_matches() {
    local name=$1 option=$2 program=$3 content=("${@:4}")
    (cd "$bin" && VGA_DISPLAY=none VGA_KEYS="$frames:x" VGA_RECORD="$work/$name/" \
        "./$program" "${content[@]}")
    shot_is "$name" "$option" "$work/$name/$(printf %06d $frames).png" "${content[@]}"
}

for program in $(sh "$(dirname "${BASH_SOURCE[0]}")/../programs/registry.sh" name); do
    shot_matches "$program" "$program" "$program"
done
"$bin/pt3" make helix "$work/helix.pt3" --points 300 >/dev/null
# The content wins over the option.
shot_matches spin3d-content fire2x2 spin3d "$work/helix.pt3"
echo "frame $frames of each program and of a point file as content equals its recording"

# The content as RetroArch's file browser and a shell hand it over: in a
# folder whose name holds a space, and relative to the folder RetroArch was
# started in (the core runs the programs in their data folder).
mkdir "$work/with space"
cp "$work/helix.pt3" "$work/with space/the helix.pt3"
helix_frame="$work/spin3d-content/$(printf %06d $frames).png"
shot_is content-with-space fire2x2 "$helix_frame" "$work/with space/the helix.pt3"
(cd "$work" && shot_is content-relative fire2x2 "$helix_frame" helix.pt3)
(cd "$work/with space" && shot_is content-relative-space fire2x2 "$helix_frame" "the helix.pt3")
echo "a point file in a folder with a space, or at a relative path, runs as content"

# A FIFO as content would hold spin3d waiting for a writer inside a frame:
# the core refuses it with its message, and RetroArch ends at once.
mkfifo "$work/fifo.pt3"
if deadline=10 retroarch_with fire2x2 "$work/fifo.log" --max-frames=100000000 "$work/fifo.pt3"; then
    echo "RetroArch ran a FIFO as content"; exit 1
fi
grep -qF "[libretro ERROR] spin3d: cannot load '$work/fifo.pt3': it is a FIFO, not a regular file" \
    "$work/fifo.log" || { echo "no refusal of the FIFO in the log:"; tail -n 20 "$work/fifo.log"; exit 1; }
echo "a FIFO as content is refused with its message"

# wait_for FILE: until FILE exists.
wait_for() {
    wait_until "$patience" test -e "$1" || { echo "$1 did not appear"; return 1; }
}

# A reset (RetroArch's RESET command, on its standard input) while recording
# PNGs: the run before it keeps its folder, unmixed; the run after records
# into out-2/ from its first frame on.
mkfifo "$work/commands"
printf 'stdin_cmd_enable = "true"\nquit_press_twice = "false"\n' >"$work/commands.cfg"
VGA_RECORD="$work/out/" extra="$work/commands.cfg" retroarch_with fire2x2 "$work/reset.log" \
    --max-frames=100000000 <"$work/commands" &
frontend=$!
exec 4>"$work/commands"
wait_for "$work/out/000010.png"
echo RESET >&4
wait_for "$work/out-2/000010.png"
echo QUIT >&4
exec 4>&-
wait "$frontend" || { echo "RetroArch failed"; tail -n 20 "$work/reset.log"; exit 1; }
frontend=
most=0
for folder in out out-2; do
    shown=$(find "$work/$folder" -name '*.png' | wc -l)
    [ "$shown" -ge 10 ] || { echo "$folder holds $shown frames"; exit 1; }
    [ -e "$work/$folder/$(printf %06d.png "$shown")" ] || { echo "a gap in $folder"; exit 1; }
    [ "$shown" -le "$most" ] || most=$shown
done
(cd "$bin" && VGA_DISPLAY=none VGA_KEYS="$most:x" VGA_RECORD="$work/fire2x2-run/" ./fire2x2)
for folder in out out-2; do
    for ((n = 1; n <= 10; n++)); do
        frame=$(printf %06d.png $n)
        same_picture "$work/$folder/$frame" "$work/fire2x2-run/$frame" ||
            { echo "$folder/$frame is not frame $n of fire2x2"; exit 1; }
    done
done
[ ! -e "$work/out-3" ] || { echo "a third recording after one reset"; exit 1; }
echo "after a reset in RetroArch the recording goes on under a new name, neither run mixed"

# Installed: RetroArch finds the core by name in the cores folder, and the
# core finds the data files installed with it.
cmake --install "$bin/.." --prefix "$work/prefix" >/dev/null
cores=$(dirname "$(find "$work/prefix" -name mode13_libretro.so)")
[[ "$cores" == "$work/prefix/lib/"*"/libretro" ]] || { echo "core installed in $cores"; exit 1; }
[ -f "$work/prefix/share/libretro/info/mode13_libretro.info" ] || { echo "no info file installed"; exit 1; }
installed="$work/installed.cfg"
printf 'libretro_directory = "%s"\nlibretro_info_path = "%s"\n' "$cores" \
    "$work/prefix/share/libretro/info" >"$installed"
shot_matches installed palrot palrot
grep -qF "data files from $work/prefix/share/mode13" "$work/installed.log" ||
    { echo "the installed core did not find its data files"; grep libretro "$work/installed.log"; exit 1; }
installed=
echo "installed, the core is found by name and finds its data files"

# type_into_retroarch KEYS EXPECTED: RetroArch with fire2x2 until KEYS,
# typed into its window, end the core with the log line EXPECTED.
type_into_retroarch() {
    local keys=$1 expected=$2 log="$work/keys.log"
    retroarch_with fire2x2 "$log" --max-frames=100000000 &
    frontend=$!
    local window
    wait_for_window '^RetroArch'
    [ -n "$window" ] || { echo "no RetroArch window appeared"; tail -n 20 "$log"; return 1; }
    timeout "$patience" xdotool windowfocus --sync "$window" 2>/dev/null || true
    # RetroArch reads the keyboard once a frame: each key held a while,
    # again and again until RetroArch ends.
    frontend_ended() { ! kill -0 "$frontend" 2>/dev/null; }
    key_ended_it() {
        xdotool keydown $keys 2>/dev/null || true
        sleep 0.2 # held for some frames
        xdotool keyup $keys 2>/dev/null || true
        wait_until 2 frontend_ended
    }
    wait_until "$patience" key_ended_it || { echo "RetroArch did not end after $keys"; return 1; }
    wait "$frontend" || true
    frontend=
    grep -qF "[libretro ERROR] $expected" "$log" || grep -qF "[libretro INFO] $expected" "$log" ||
        { echo "after $keys, no '$expected' in the log:"; grep libretro "$log"; return 1; }
}
type_into_retroarch j "fire2x2 ended with exit code 0"
type_into_retroarch ctrl+Pause "fire2x2 ended with exit code 255: ^C"
echo "a key and Ctrl+Pause typed into RetroArch's window end the core"

# The data files are looked for in system/mode13/ first: empty, it has no driver.
mkdir "$work/system/mode13"
retroarch_with palrot "$work/missing.log" --max-frames=100000000 ||
    { echo "RetroArch failed"; tail -n 20 "$work/missing.log"; exit 1; }
grep -qF "[libretro ERROR] palrot ended with exit code 1: Chyba behom Init: -3" "$work/missing.log" ||
    { echo "palrot's end is not in the log:"; grep libretro "$work/missing.log"; exit 1; }
grep -qF "SET_MESSAGE: palrot: Chyba behom Init: -3" "$work/missing.log" ||
    { echo "palrot's message was not shown"; exit 1; }
echo "without a driver file palrot ends RetroArch with its message"
