#!/usr/bin/env bash
# The Windows programs under wine, each case beside the Linux build's same
# program with the same settings: the exit code, standard output, standard
# error and every recorded frame must agree. `prefix` makes the tests' wine
# prefix (once a run), `end` ends its wine server.
# usage: wine_case.sh prefix | end | CASE
# Environment: WINEPREFIX, MODE13_WINDOWS_BIN, MODE13_WINDOWS_BUILD, MODE13_LINUX_BIN.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../tests/support/wait.sh"
export WINEDEBUG=-all
# No prompts for the .NET and HTML runtimes a fresh prefix would offer.
export WINEDLLOVERRIDES="mscoree,mshtml="

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need_wine() {
    command -v wine >/dev/null && command -v wineserver >/dev/null ||
        fail "wine is not installed: the Windows programs cannot be run (apt-get install wine wine64)"
}

# A fresh prefix, made once for every case of the run (its first start is
# the slow one).
make_prefix() {
    need_wine
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    local started=$SECONDS
    wineboot -i >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
    wineserver -w
    echo "wine prefix made in $((SECONDS - started)) s"
}

end_prefix() {
    need_wine
    [ -d "$WINEPREFIX" ] || return 0
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

scratch=
cleanup() { [ -z "$scratch" ] || rm -rf "$scratch"; }
trap cleanup EXIT

# run SIDE FOLDER ENV... -- PROGRAM ARGS...: runs the Linux program or the
# Windows one from FOLDER (where its data files are), headless, at 12:00,
# into $scratch/SIDE.{out,err,code}.
run() {
    local side=$1 folder=$2 env=() code=0
    shift 2
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    local program=$1
    shift
    local command=("./$program")
    [ "$side" = windows ] && command=(wine "./$program.exe")
    (cd "$folder" && env VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 "${env[@]}" \
        timeout 120 "${command[@]}" "$@" <"/dev/null" >"$scratch/$side.out" 2>"$scratch/$side.err") ||
        code=$?
    echo "$code" >"$scratch/$side.code"
}

# Runs both sides and compares what they said and recorded.
same_as_linux() { # FOLDER ENV... -- PROGRAM ARGS...
    local windows_folder=$1
    shift
    local env=() rest
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    rm -rf "$scratch/linux.frames" "$scratch/windows.frames"
    run linux "$MODE13_LINUX_BIN" "${env[@]}" VGA_RECORD="$scratch/linux.frames/" -- "$@"
    run windows "$windows_folder" "${env[@]}" VGA_RECORD="$scratch/windows.frames/" -- "$@"
    local what
    for what in code out err; do
        cmp -s "$scratch/linux.$what" "$scratch/windows.$what" || {
            echo "Linux's $what:"; head -c 600 "$scratch/linux.$what"; echo
            echo "Windows' $what:"; head -c 600 "$scratch/windows.$what"; echo
            fail "$* differs in its $what"
        }
    done
    local frames_linux frames_windows pairs=() f
    frames_linux=$(find "$scratch/linux.frames" -name '*.png' 2>/dev/null | wc -l) || true
    frames_windows=$(find "$scratch/windows.frames" -name '*.png' 2>/dev/null | wc -l) || true
    [ "$frames_linux" -eq "$frames_windows" ] ||
        fail "$*: $frames_windows frames recorded on Windows, $frames_linux on Linux"
    for f in "$scratch"/linux.frames/*.png; do
        [ -e "$f" ] && pairs+=("$f" "$scratch/windows.frames/${f##*/}")
    done
    if [ ${#pairs[@]} -gt 0 ]; then
        python3 "$here/same_png.py" "${pairs[@]}" || fail "$*: frames differ"
        pngcheck -q "$scratch"/windows.frames/*.png || fail "$*: pngcheck refuses a frame"
    fi
    echo "$* (${env[*]}): exit $(cat "$scratch/windows.code"), $frames_windows frames as on Linux"
}

# The registry's preview keys: every program runs until its preview's key.
keys_of() {
    sh "$here/../../programs/registry.sh" name keys | awk -F'\t' -v p="$1" '$1 == p { print $2 }'
}

case_frames() { # PROGRAM
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_KEYS="$(keys_of "$1")" -- "$1"
}

# Point files by names with letters beyond ASCII; the programs' own folder
# with spaces and such letters in its name, as "C:\Program Files" has.
case_names() {
    local folder="$scratch/dir_ünï_ж" installed="$scratch/Prögram Files/mode13"
    mkdir -p "$folder" "$installed"
    "$MODE13_LINUX_BIN/pt3" make torus "$folder/tórus_点.pt3" --points 300 >/dev/null
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_KEYS=40:x -- spin3d "$folder/tórus_点.pt3"
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_KEYS=40:x -- spin3d "$folder/nöne.pt3"
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_KEYS=40:x -- spin3d "$scratch/nö_folder/x.pt3"
    cp "$MODE13_WINDOWS_BIN"/* "$installed/"
    same_as_linux "$installed" VGA_KEYS=40:x -- spin3d
    same_as_linux "$installed" VGA_KEYS=40:x -- palrot
}

# Ctrl-Break and refusals: the same codes and lines as on Linux.
case_exits() {
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_KEYS=20:CtrlBreak -- fire2x2
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_KEYS=30:x VGA_PACE=fast -- plasma2x1
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_KEYS=30:x VGA_CLOCK=25:00:00.00 -- palrot
}

# What a GIF shows, as readers nobody here wrote decode it: ffmpeg's every
# frame as laid over the screen (its MD5 and start time) and ffprobe's
# every frame's delay, the last one's too.
gif_shows() { # FILE
    ffmpeg -v error -i "$1" -fps_mode passthrough -f framemd5 - | grep -v '^#software'
    ffprobe -v error -select_streams v -show_entries packet=pts,duration -of csv=p=0 "$1"
}

# A GIF of the same run on both sides: the same frames, pixel for pixel,
# shown for the same hundredths; each its name, no partial file left.
# Fire (only the rows that change, unchanged pixels see-through), the
# palette rotation (a local colour table on each frame) and the cloud.
case_gif() {
    local program side
    for program in fire2x2 palrot spin3d; do
        for side in linux windows; do
            local folder=$MODE13_LINUX_BIN command=("./$program")
            [ "$side" = windows ] && folder=$MODE13_WINDOWS_BIN command=(wine "./$program.exe")
            (cd "$folder" && VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS="$(keys_of "$program")" \
                VGA_RECORD="$scratch/$side.gif" timeout 120 "${command[@]}" \
                </dev/null >"$scratch/$side.out" 2>"$scratch/$side.err") ||
                fail "$program recording a GIF on $side: exit $?: $(cat "$scratch/$side.err")"
            gif_shows "$scratch/$side.gif" >"$scratch/$side.shows" ||
                fail "$program's $side GIF cannot be read"
        done
        cmp -s "$scratch/linux.out" "$scratch/windows.out" && cmp -s "$scratch/linux.err" "$scratch/windows.err" ||
            fail "$program said other things on Windows: $(cat "$scratch/windows.out" "$scratch/windows.err")"
        diff "$scratch/linux.shows" "$scratch/windows.shows" >&2 ||
            fail "$program's Windows GIF shows other frames or delays than its Linux GIF"
        gifsicle --info "$scratch/windows.gif" >/dev/null || fail "gifsicle refuses $program's GIF"
        [ -z "$(find "$scratch" -name '*.partial*')" ] || fail "$program left a partial file"
        echo "$program: the GIF shows $(grep -cE '^0, +[0-9]' "$scratch/windows.shows") frames, each as on Linux ($(stat -c %s "$scratch/windows.gif") bytes; Linux's $(stat -c %s "$scratch/linux.gif"))"
    done
}

# A GIF over a file of its name: the file stays as it was while the
# recording is written beside it, and is replaced once the GIF is whole.
case_gif_replace() {
    printf 'a file of the user' >"$scratch/kept.gif"
    (cd "$MODE13_WINDOWS_BIN" && VGA_DISPLAY=none VGA_PACE=real VGA_KEYS=350:x \
        VGA_RECORD="$scratch/kept.gif" timeout 120 wine ./plasma2x2.exe \
        </dev/null >/dev/null 2>"$scratch/err") &
    local run=$!
    partial_there() { [ -e "$scratch/kept.partial.gif" ]; }
    wait_until 60 partial_there || fail "no kept.partial.gif beside kept.gif while recording"
    [ "$(cat "$scratch/kept.gif")" = 'a file of the user' ] ||
        fail "kept.gif changed before the recording was whole"
    wait "$run" || fail "the run ended with $?: $(cat "$scratch/err")"
    [ ! -e "$scratch/kept.partial.gif" ] || fail "kept.partial.gif is left"
    gifsicle --info "$scratch/kept.gif" >/dev/null || fail "kept.gif is no GIF now"
    echo "kept.gif: untouched while kept.partial.gif grew, then replaced by the whole GIF"
}

# Video goes through Media Foundation's H.264 encoder, which wine has not:
# a video asked of a system without it, or in a format this build does not
# record, is one line naming the variable and 78, nothing written.
case_no_video() {
    local asked code
    for asked in VGA_RECORD="$scratch/v.mp4" VGA_RECORD="$scratch/v.mkv" VGA_RECORD="$scratch/v.webm" \
        VGA_CAPTURE=mp4 VGA_CAPTURE=mkv VGA_CAPTURE=webm; do
        code=0
        (cd "$MODE13_WINDOWS_BIN" && env VGA_DISPLAY=none VGA_KEYS=10:x VGA_SCREENSHOT_DIR="$scratch" \
            "$asked" timeout 60 wine ./fire4x4.exe </dev/null >"$scratch/out" 2>"$scratch/err") ||
            code=$?
        local name=${asked#*=}
        name=${name##*/}
        if [ "$asked" = VGA_RECORD="$scratch/v.mp4" ] && [ "$code" -eq 0 ]; then
            # A wine that has the encoder: the video is checked instead.
            [ "$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height \
                -of csv=p=0 "$scratch/v.mp4")" = h264,640,400 ] || fail "v.mp4 is no 640x400 H.264 video"
            echo "VGA_RECORD=v.mp4: wine has an H.264 encoder; the MP4 is 640x400 H.264"
            continue
        fi
        [ "$code" -eq 78 ] || fail "$name ended with $code, not 78"
        local variable=${asked%%=*}
        [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -q "^$variable: " "$scratch/err" ||
            fail "$name said: $(cat "$scratch/err")"
        [ ! -s "$scratch/out" ] && [ -z "$(find "$scratch" -name 'v*')" ] || fail "$name wrote something"
        echo "$variable=$name: exit 78, $(cat "$scratch/err")"
    done
    grep -q 'no H.264 encoder' <<<"$(cd "$MODE13_WINDOWS_BIN" && VGA_DISPLAY=none VGA_CAPTURE=mp4 \
        timeout 60 wine ./fire4x4.exe </dev/null 2>&1)" &&
        echo "not shown by wine: an MP4 through Media Foundation (wine has no H.264 encoder)"
}

# The Windows program of this run (its environment names $scratch), not
# another test's of the same name.
this_run_windows_program() { # [PROGRAM]
    local p
    for p in $(pgrep -f "^\./${1:-plasma2x2}\.exe"); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "MODE13_TEST_RUN=$scratch" &&
            { echo "$p"; return; }
    done
    return 0
}

# The console's Ctrl+C (wine turns SIGINT into it) is Ctrl-Break: "^C", 255,
# as on Linux.
case_console_break() {
    local side folder command pid code
    for side in linux windows; do
        folder=$MODE13_LINUX_BIN command=(./plasma2x2)
        [ "$side" = windows ] && folder=$MODE13_WINDOWS_BIN command=(wine ./plasma2x2.exe)
        (cd "$folder" && exec env VGA_DISPLAY=none VGA_PACE=real MODE13_TEST_RUN="$scratch" \
            timeout 60 "${command[@]}" \
            </dev/null >"$scratch/$side.out" 2>"$scratch/$side.err") &
        pid=$!
        # The program's own process (timeout's child; wine's for the
        # Windows program), once it has started.
        for _ in $(seq 300); do
            if [ "$side" = linux ]; then pgrep -P "$pid" >/dev/null && break
            else [ -n "$(this_run_windows_program)" ] && break; fi
            sleep 0.1
        done
        sleep 0.5
        if [ "$side" = linux ]; then pkill -INT -P "$pid"
        else kill -INT "$(this_run_windows_program)"; fi
        code=0
        wait "$pid" || code=$?
        echo "$code" >"$scratch/$side.code"
    done
    for what in code out err; do
        cmp -s "$scratch/linux.$what" "$scratch/windows.$what" ||
            fail "Ctrl+C: the $what differs: $(od -c "$scratch/windows.$what" | head -n3)"
    done
    echo "the console's Ctrl+C: exit $(cat "$scratch/windows.code"), $(od -An -c "$scratch/windows.out") as on Linux"
}

# Real pace: 350 retraces take at least 350 / 70.086 s, and the stats line
# counts them.
case_pace() {
    local started ended
    started=$(date +%s%N)
    (cd "$MODE13_WINDOWS_BIN" && VGA_DISPLAY=none VGA_PACE=real VGA_STATS=1 VGA_KEYS=350:x \
        timeout 60 wine ./plasma2x2.exe </dev/null >/dev/null 2>"$scratch/err") || fail "the run failed"
    ended=$(date +%s%N)
    grep -q '^stats: 350 retraces, [0-9]* pictures shown, [0-9]* not shown in time, [0-9]* late retraces$' \
        "$scratch/err" || fail "stats: $(cat "$scratch/err")"
    [ $(((ended - started) / 1000000)) -ge 4993 ] ||
        fail "350 retraces in $(((ended - started) / 1000000)) ms, under 4994"
    echo "350 retraces in $(((ended - started) / 1000000)) ms (wine's start included); $(cat "$scratch/err")"
}

# The NSIS installer, silently into a folder of its own: the eight and their
# data files there, a Start-menu entry each, an installed program's frames
# as the Linux build's; then the uninstaller takes it all away again.
case_installer() {
    cpack --config "$MODE13_WINDOWS_BUILD/CPackConfig.cmake" -G NSIS -B "$scratch/package" \
        >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack made no installer"; }
    local installer folder="mode13-test-${scratch##*.}" installed menu programs=0
    installer=$(find "$scratch/package" -maxdepth 1 -name 'mode13-*-win64.exe')
    [ -n "$installer" ] || fail "no mode13-VERSION-win64.exe"
    timeout 120 wine "$installer" /S "/D=C:\\$folder" || fail "the installer ended with $?"
    installed="$WINEPREFIX/drive_c/$folder"
    for _ in $(seq 300); do [ -e "$installed/Uninstall.exe" ] && break; sleep 0.1; done
    menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/mode13"
    for p in $(sh "$here/../../programs/registry.sh" name); do
        [ -e "$installed/$p.exe" ] || fail "$p.exe was not installed"
        [ -e "$menu/$p.lnk" ] || fail "no Start-menu entry for $p"
        programs=$((programs + 1))
    done
    for p in mode13-reel.exe mode13_libretro.dll mode13_libretro.info; do
        [ -e "$installed/$p" ] || fail "$p was not installed"
    done
    same_as_linux "$installed" VGA_KEYS=40:x -- spin3d
    timeout 120 wine "$installed/Uninstall.exe" /S || fail "the uninstaller ended with $?"
    # The uninstaller runs again from a copy of itself, which removes the folder.
    for _ in $(seq 600); do [ ! -e "$installed/spin3d.exe" ] && break; sleep 0.1; done
    [ ! -e "$installed/spin3d.exe" ] || fail "the uninstaller left the programs"
    echo "$(basename "$installer"): $programs programs and their Start-menu entries, the reel and the core installed; uninstalled"
}

# The reel of 0.2 s a program (14 retraces each), headless and as fast as
# it goes, until it has recorded every program and the first again; then
# the console's Ctrl+C. Its first frames, text and exit code are the Linux
# reel's; so are its refusals.
case_reel() {
    local count wanted side folder command pid code pairs=() n f
    count=$(sh "$here/../../programs/registry.sh" name | wc -l)
    wanted=$(((count + 1) * 14))
    recorded() { [ "$(find "$scratch/$side.frames" -name '*.png' 2>/dev/null | wc -l)" -ge "$wanted" ]; }
    for side in linux windows; do
        folder=$MODE13_LINUX_BIN command=(./mode13-reel 0.2)
        [ "$side" = windows ] && folder=$MODE13_WINDOWS_BIN command=(wine ./mode13-reel.exe 0.2)
        (cd "$folder" && exec env VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 MODE13_TEST_RUN="$scratch" \
            VGA_RECORD="$scratch/$side.frames/" timeout 120 "${command[@]}" \
            </dev/null >"$scratch/$side.out" 2>"$scratch/$side.err") &
        pid=$!
        for _ in $(seq 1200); do recorded || ! kill -0 "$pid" 2>/dev/null && break; sleep 0.1; done
        recorded || fail "the $side reel recorded under $wanted frames: $(cat "$scratch/$side.err")"
        if [ "$side" = linux ]; then pkill -INT -P "$pid"
        else kill -INT "$(this_run_windows_program mode13-reel)"; fi
        code=0
        wait "$pid" || code=$?
        echo "$code" >"$scratch/$side.code"
    done
    for what in code out err; do
        cmp -s "$scratch/linux.$what" "$scratch/windows.$what" ||
            fail "the reel's $what differs: $(head -c 300 "$scratch/windows.$what")"
    done
    for n in $(seq "$wanted"); do
        f=$(printf %06d.png "$n")
        pairs+=("$scratch/linux.frames/$f" "$scratch/windows.frames/$f")
    done
    python3 "$here/same_png.py" "${pairs[@]}" || fail "the reel's frames differ"
    echo "the reel: its first $wanted frames ($count programs and the first again) as Linux's; Ctrl+C: exit $(cat "$scratch/windows.code")"
    same_as_linux "$MODE13_WINDOWS_BIN" -- mode13-reel 0
    same_as_linux "$MODE13_WINDOWS_BIN" -- mode13-reel 1 2
    same_as_linux "$MODE13_WINDOWS_BIN" VGA_CLOCK=25:00:00.00 -- mode13-reel
}

# The core through a front end of the tests' own, built for each system
# (LoadLibraryW and GetProcAddress on Windows): every program's picture at
# frame 35 is the Linux core's, and frame 35 of the Linux program's headless
# recording; so is a point file's as content, in a folder whose name has a
# space and a letter beyond ASCII.
core_frame_is() { # NAME PROGRAM [CONTENT]: frame $frames of both cores, and $scratch/NAME/'s
    local name=$1 content=("${@:3}")
    VGA_CLOCK=12:00:00.00 "$MODE13_LINUX_FRONT_END" "$MODE13_LINUX_BIN/mode13_libretro.so" \
        "$frames" "$scratch/linux.ppm" "$2" "${content[@]}" 2>"$scratch/linux.err" ||
        fail "$name in the Linux core: $(cat "$scratch/linux.err")"
    (cd "$scratch" && VGA_CLOCK=12:00:00.00 timeout 120 wine "$MODE13_WINDOWS_FRONT_END" \
        "$MODE13_WINDOWS_BIN/mode13_libretro.dll" "$frames" "$scratch/windows.ppm" "$2" \
        "${content[@]}" </dev/null 2>"$scratch/windows.err") ||
        fail "$name in mode13_libretro.dll: $(cat "$scratch/windows.err")"
    cmp -s "$scratch/linux.ppm" "$scratch/windows.ppm" ||
        fail "$name: frame $frames of mode13_libretro.dll is not the Linux core's"
    cmp -s <(convert "$scratch/$name/$(printf %06d "$frames").png" -depth 8 rgb:-) \
        <(tail -c $((320 * 200 * 3)) "$scratch/windows.ppm") ||
        fail "$name: frame $frames of mode13_libretro.dll is not the program's recorded frame $frames"
}

case_core() {
    local p frames=35 shown=0 folder="$scratch/with space ü"
    # The libretro interface and nothing else, as the Linux core exports it.
    nm -D --defined-only "$MODE13_LINUX_BIN/mode13_libretro.so" | awk '{ print $3 }' | sort >"$scratch/linux.exports"
    x86_64-w64-mingw32-objdump -p "$MODE13_WINDOWS_BIN/mode13_libretro.dll" |
        awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && /^\t\[/ { print $NF }' |
        sort >"$scratch/windows.exports"
    cmp -s "$scratch/linux.exports" "$scratch/windows.exports" ||
        fail "mode13_libretro.dll exports $(tr '\n' ' ' <"$scratch/windows.exports"), not the Linux core's"
    for p in $(sh "$here/../../programs/registry.sh" name); do
        (cd "$MODE13_LINUX_BIN" && VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS="$frames:x" \
            VGA_RECORD="$scratch/$p/" "./$p" >/dev/null) || fail "$p headless failed"
        core_frame_is "$p" "$p"
        shown=$((shown + 1))
    done
    mkdir -p "$folder"
    "$MODE13_LINUX_BIN/pt3" make helix "$scratch/helix.pt3" --points 300 >/dev/null
    cp "$scratch/helix.pt3" "$folder/the helix.pt3"
    # spin3d's own command line splits at spaces: the same file without one.
    (cd "$MODE13_LINUX_BIN" && VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS="$frames:x" \
        VGA_RECORD="$scratch/helix/" ./spin3d "$scratch/helix.pt3" >/dev/null) ||
        fail "spin3d with the helix headless failed"
    # The content wins over the option.
    core_frame_is helix fire2x2 "$folder/the helix.pt3"
    echo "mode13_libretro.dll: $(wc -l <"$scratch/windows.exports") entry points as the Linux core's; frame $frames of each of $shown programs and of a point file as content as the Linux core's and the recording's"
}

case ${1:-} in
prefix) make_prefix ;;
end) end_prefix ;;
frames.*)
    need_wine
    scratch=$(mktemp -d)
    case_frames "${1#frames.}"
    ;;
names | exits | gif | gif_replace | no_video | console_break | pace | installer | reel | core)
    need_wine
    scratch=$(mktemp -d)
    "case_$1"
    ;;
*) fail "no case '${1:-}'" ;;
esac
