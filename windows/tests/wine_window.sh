#!/usr/bin/env bash
# The Windows window under wine on a virtual X server of its own: xdotool
# finds it, xwd reads its pixels, which must be the Linux window's for the
# same paused frame; typed keys, Ctrl+Pause, Alt+F4 and Ctrl+F5 end or act
# as on Linux.
# usage: wine_window.sh picture.PROGRAM.SCALING | keys | capture
# Environment: WINEPREFIX, MODE13_WINDOWS_BIN, MODE13_LINUX_BIN.
set -euo pipefail

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v wine >/dev/null ||
    fail "wine is not installed: the Windows programs cannot be run (apt-get install wine wine64)"

scratch=$(mktemp -d)
children=()
cleanup() {
    local pid
    for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A virtual X server on a display number of its own choosing.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
children+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$scratch/display")"
# A wine server left from the test before holds its desktop, made on no X
# server or on that test's, which is gone: a window would find no display
# there. Its end, a few seconds after its last program's, comes first.
timeout 60 wineserver -w || fail "the wine server of the test before did not end"

# start SIDE FOLDER ENV... -- PROGRAM [ARGS...]: the program in a window, in
# the background; its exit code lands in $scratch/SIDE.code.
start() {
    local side=$1 folder=$2 env=()
    shift 2
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    local program=$2 command=("./$2" "${@:3}")
    [ "$side" = windows ] && command=(wine "./$program.exe" "${@:3}")
    rm -f "$scratch/$side.code"
    (code=0
     cd "$folder" && env VGA_DISPLAY=window VGA_CLOCK=12:00:00.00 "${env[@]}" timeout 120 \
        "${command[@]}" </dev/null >"$scratch/$side.out" 2>"$scratch/$side.err" || code=$?
     echo "$code" >"$scratch/$side.code") &
    children+=($!)
}

# The window whose name begins with $1 into $window, once it is mapped (60 s
# at most: wine's first window on a display also starts wine's own desktop
# process); SIDE's program must still be running meanwhile.
window=
find_window() { # NAME SIDE
    window=
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1) || true
        [ -n "$window" ] && return
        [ -s "$scratch/$2.code" ] &&
            fail "the $2 program ended with $(cat "$scratch/$2.code") before its window came up: $(cat "$scratch/$2.err")"
        sleep 0.1
    done
    fail "no window named '$1' came up: $(cat "$scratch/$2.err")"
}

# The window's pixels once they have stood still for a second and the
# notice has gone (its two seconds), as raw RGB into $2.
still_pixels() {
    local id=$1 out=$2 started=$SECONDS
    xwd -id "$id" -silent | convert xwd:- rgb:"$out.previous"
    while [ $((SECONDS - started)) -lt 30 ]; do
        sleep 1
        xwd -id "$id" -silent | convert xwd:- rgb:"$out"
        if [ $((SECONDS - started)) -ge 3 ] && cmp -s "$out" "$out.previous"; then return; fi
        mv "$out" "$out.previous"
    done
    fail "the window's pixels never stood still"
}

# The exit code of SIDE's run, once it has ended (60 s at most).
ended_with() {
    for _ in $(seq 600); do
        [ -s "$scratch/$1.code" ] && { cat "$scratch/$1.code"; return; }
        sleep 0.1
    done
    fail "the $1 program did not end: $(cat "$scratch/$1.err")"
}

key() { xdotool key --window "$1" "$2" 2>/dev/null || true; }

# Presses KEYS in WINDOW every half second until SIDE's program has ended
# (60 s at most): a window just mapped may not take keys yet, and a key
# first ends a pause.
press_until_ended() { # WINDOW KEYS SIDE
    for _ in $(seq 120); do
        [ -s "$scratch/$3.code" ] && return
        xdotool key --delay 50 --window "$1" "$2" 2>/dev/null || true
        sleep 0.5
    done
}
end_paused() { press_until_ended "$1" x "$2"; }

# Retraces without waiting for their time: the frame paused at is the 40th
# however loaded the machine is. A pair that differs runs once more (a
# window may be mid-way through a picture when the pause comes); a real
# fault differs both times. It runs as an if's condition, where set -e is
# off: every step that can fail says so itself.
picture_pair() { # PROGRAM SCALING
    local program=$1 scaling=$2 id size code
    start linux "$MODE13_LINUX_BIN" VGA_PACE=none VGA_KEYS=40:Pause VGA_SCALE="$scaling" -- "$program"
    find_window "$program" linux
    id=$window
    xwininfo -id "$id" | grep -q 'Width: 960' || fail "the Linux window is not 960 wide"
    still_pixels "$id" "$scratch/linux.rgb" || fail "no still picture in the Linux window"
    end_paused "$id" linux
    code=$(ended_with linux) || fail "the Linux program did not end"
    [ "$code" = 0 ] || fail "the Linux program did not end with 0"
    start windows "$MODE13_WINDOWS_BIN" VGA_PACE=none VGA_KEYS=40:Pause VGA_SCALE="$scaling" -- "$program"
    find_window "$program - mode13" windows
    id=$window
    size=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = 960x720 ] || fail "the Windows window is $size, not 960x720"
    still_pixels "$id" "$scratch/windows.rgb" || fail "no still picture in the Windows window"
    end_paused "$id" windows
    code=$(ended_with windows) || fail "the Windows program did not end"
    [ "$code" = 0 ] || fail "$program in a window ended with $code after a key, not 0"
    cmp -s "$scratch/linux.rgb" "$scratch/windows.rgb"
}

case_picture() { # PROGRAM SCALING
    if ! picture_pair "$1" "$2"; then
        echo "$1 ($2): the pixels differed; once more"
        picture_pair "$1" "$2" ||
            fail "$1 ($2): the Windows window's pixels are not the Linux window's, twice"
    fi
    echo "$1 ($2): 960x720, every pixel as the Linux window's; a key ends it with 0"
}

case_keys() {
    local id code shot
    # Ctrl+Pause is Ctrl-Break.
    start windows "$MODE13_WINDOWS_BIN" -- fire2x1
    find_window "fire2x1 - mode13" windows
    id=$window
    press_until_ended "$id" ctrl+Pause windows
    code=$(ended_with windows)
    [ "$code" = 255 ] || fail "Ctrl+Pause ended the window's program with $code, not 255"
    # Alt+F4 closes the window, which ends the program with 0.
    start windows "$MODE13_WINDOWS_BIN" -- plasma2x2
    find_window "plasma2x2 - mode13" windows
    id=$window
    press_until_ended "$id" alt+F4 windows
    code=$(ended_with windows)
    [ "$code" = 0 ] || fail "closing the window ended the program with $code, not 0"
    # Ctrl+F5 keeps a screenshot where VGA_SCREENSHOT_DIR says; the stats line.
    mkdir -p "$scratch/shots"
    start windows "$MODE13_WINDOWS_BIN" VGA_SCREENSHOT_DIR="$scratch/shots" VGA_STATS=1 -- palrot
    find_window "palrot - mode13" windows
    id=$window
    for _ in $(seq 120); do
        shot=$(find "$scratch/shots" -name 'palrot-*.png' | head -n1)
        [ -n "$shot" ] && break
        key "$id" ctrl+F5
        sleep 0.5
    done
    [ -n "$shot" ] || fail "Ctrl+F5 kept no screenshot"
    pngcheck -q "$shot" || fail "pngcheck refuses the screenshot"
    press_until_ended "$id" x windows
    code=$(ended_with windows)
    [ "$code" = 0 ] || fail "palrot ended with $code, not 0"
    grep -q '^screenshot: .*palrot-[0-9]\{8\}-[0-9]\{6\}-[0-9]\{6\}\.png$' "$scratch/windows.err" ||
        fail "no screenshot line: $(cat "$scratch/windows.err")"
    grep -q '^stats: [0-9]* retraces, [0-9]* pictures shown, [0-9]* not shown in time, [0-9]* late retraces$' \
        "$scratch/windows.err" || fail "no stats line: $(cat "$scratch/windows.err")"
    echo "Ctrl+Pause: 255; Alt+F4: 0; Ctrl+F5: $(basename "$shot"); $(grep '^stats' "$scratch/windows.err")"
}

# Presses KEYS in WINDOW until SIDE's standard error holds COUNT lines
# matching PATTERN: once, then again only where no such line came within
# five seconds (a window just mapped may not take keys yet).
press_until_said() { # WINDOW KEYS SIDE PATTERN COUNT
    local _ end
    for _ in $(seq 12); do
        xdotool key --delay 50 --window "$1" "$2" 2>/dev/null || true
        end=$((SECONDS + 5))
        while [ $SECONDS -lt $end ]; do
            [ "$(grep -c -- "$4" "$scratch/$3.err" || true)" -ge "$5" ] && return
            sleep 0.1
        done
    done
    fail "$2 did not make '$4' $5 times: $(cat "$scratch/$3.err")"
}

# Ctrl+Shift+F5 with VGA_CAPTURE=gif: two captures, each a GIF of its own
# name in the screenshot folder that gifsicle reads, no partial file left.
# Without VGA_CAPTURE the capture asks for an MP4, which wine cannot
# record: one line says so, and the program goes on.
case_capture() {
    local id code saved gif i
    mkdir -p "$scratch/shots"
    # The names of the next minute's captures are taken: each capture takes
    # NAME-2.gif (or -3, ...), and the files there stay as they were.
    for i in $(seq 0 60); do
        printf 'taken' >"$scratch/shots/fire2x2-$(date -d "@$((EPOCHSECONDS + i))" +%Y%m%d-%H%M%S).gif"
    done
    start windows "$MODE13_WINDOWS_BIN" VGA_CAPTURE=gif VGA_SCREENSHOT_DIR="$scratch/shots" -- fire2x2
    find_window "fire2x2 - mode13" windows
    id=$window
    press_until_said "$id" ctrl+shift+F5 windows '^capture: started ' 1
    press_until_said "$id" ctrl+shift+F5 windows '^capture: saved ' 1
    press_until_said "$id" ctrl+shift+F5 windows '^capture: started ' 2
    press_until_said "$id" ctrl+shift+F5 windows '^capture: saved ' 2
    press_until_ended "$id" x windows
    code=$(ended_with windows)
    [ "$code" = 0 ] || fail "fire2x2 ended with $code, not 0: $(cat "$scratch/windows.err")"
    saved=$(sed -n 's/^capture: saved //p' "$scratch/windows.err" | sed 's/\r$//')
    [ "$(sort -u <<<"$saved" | wc -l)" = 2 ] || fail "the two captures took one name: $saved"
    while read -r gif; do
        gif=$scratch/shots/${gif##*[/\\]}
        [ -e "$gif" ] || fail "no $gif"
        [ "$(gifsicle --info "$gif" | grep -c '+ image')" -ge 2 ] || fail "$gif holds no moving picture"
    done <<<"$saved"
    [ -z "$(find "$scratch/shots" -name '*.partial*')" ] || fail "a capture left a partial file"
    ! grep -qv -- '-[0-9]\.gif$' <<<"$saved" || fail "a capture took a name that was taken: $saved"
    [ "$(cat "$scratch"/shots/fire2x2-*[0-9][0-9].gif | tr -d '\n')" = "$(printf 'taken%.0s' $(seq 0 60))" ] ||
        fail "a capture replaced a file that was there"
    start windows "$MODE13_WINDOWS_BIN" VGA_SCREENSHOT_DIR="$scratch/shots" -- plasma2x2
    find_window "plasma2x2 - mode13" windows
    id=$window
    press_until_said "$id" ctrl+shift+F5 windows '^capture: not started: ' 1
    grep -q '^capture: not started: this system has no H.264 encoder (Media Foundation); VGA_CAPTURE=gif records a GIF' \
        "$scratch/windows.err" || fail "Ctrl+Shift+F5 said: $(cat "$scratch/windows.err")"
    press_until_ended "$id" x windows
    code=$(ended_with windows)
    [ "$code" = 0 ] || fail "plasma2x2 ended with $code after a capture not started, not 0"
    echo "Ctrl+Shift+F5: $(tr '\n' ' ' <<<"$saved" | sed "s|$scratch/shots/||g")as GIFs; without VGA_CAPTURE: $(grep '^capture: not started' "$scratch/windows.err")"
}

# The reel in one window: Ctrl+PageDown shows the next program (the
# window's title names it), Ctrl+PageUp the one before, from the first the
# last; a key ends it with 0.
case_reel() {
    local programs id code
    programs=($(sh "$(dirname "${BASH_SOURCE[0]}")/../../programs/registry.sh" name))
    start windows "$MODE13_WINDOWS_BIN" -- mode13-reel 600
    find_window "${programs[0]} - mode13" windows
    id=$window
    # switched_to KEYS FROM TO: KEYS in the window showing FROM show TO; they
    # are pressed again only while FROM is still shown (a window just mapped
    # may not take keys yet).
    switched_to() {
        local title
        for _ in $(seq 12); do
            key "$id" "$1"
            for _ in $(seq 50); do
                title=$(xdotool getwindowname "$id" 2>/dev/null) || true
                [[ "$title" == "$3 - mode13"* ]] && return
                [[ "$title" == "$2 - mode13"* ]] || fail "$1 in $2 showed '$title', not $3"
                sleep 0.1
            done
        done
        fail "$1 did not show $3: the title is $title"
    }
    switched_to ctrl+Next "${programs[0]}" "${programs[1]}"
    switched_to ctrl+Prior "${programs[1]}" "${programs[0]}"
    switched_to ctrl+Prior "${programs[0]}" "${programs[-1]}"
    press_until_ended "$id" x windows
    code=$(ended_with windows)
    [ "$code" = 0 ] || fail "the reel ended with $code after a key, not 0"
    echo "the reel's window: Ctrl+PageDown ${programs[1]}, Ctrl+PageUp ${programs[0]} and ${programs[-1]}; a key: 0"
}

case ${1:-} in
reel) case_reel ;;
picture.*.*)
    name=${1#picture.}
    case_picture "${name%.*}" "${name#*.}"
    ;;
keys) case_keys ;;
capture) case_capture ;;
*) fail "no case '${1:-}'" ;;
esac
