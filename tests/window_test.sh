#!/usr/bin/env bash
# A real window on a virtual X server:
#   window_test.sh BIN key       it appears, shows the fire, a key ends it with 0; stats
#   window_test.sh BIN hotkeys   Pause holds, Print Screen saves a PNG, neither typed;
#                                Ctrl+Pause breaks
#   window_test.sh BIN fullscreen  VGA_FULLSCREEN=1 starts so, Alt+Enter toggles, Enter untyped
#   window_test.sh BIN modes     on an X server with several modes, fullscreen (VGA_FULLSCREEN=1
#                                and Alt+Enter) takes the desktop and never switches its mode
#   window_test.sh BIN gone      the X server killed under the program: exit 129, one line,
#                                a complete recording, every time
#   window_test.sh BIN picture   what the window shows, at 1600x1200 (5 and 6 screen pixels a
#                                picture pixel), is the picture Print Screen saves
#   window_test.sh BIN stopped   stopped 0.3 s (SIGSTOP, SIGCONT): every retrace is a picture
#                                shown or a late retrace, and most pictures came in time
#   window_test.sh BIN closed    the window destroyed by another client, running or paused:
#                                the end as closing it, 0 and the stats line, no X error
#   window_test.sh BIN closedwm  the same under openbox
#   window_test.sh BIN notices   the paused mark stays once "paused" has gone; notices show in a
#                                window smaller than the picture
#   window_test.sh BIN renderer  crt through SDL's software renderer: sharp's rows, its scanlines darker
#   window_test.sh BIN shm       a run killed with SIGKILL leaves no shared-memory segment
#   window_test.sh BIN killed    the window's connection killed (xkill) while the server runs:
#                                129 and one line saying so
#   window_test.sh BIN screenshot  under openbox's own keys: Ctrl+F5 saves what Print cannot,
#                                a notice shows on the window for about two seconds, never in
#                                the screenshot or the recording
#   window_test.sh BIN capture   Ctrl+Shift+F5 twice: a video of the frames between, beside a
#                                VGA_RECORD recording; one ended by a key, a signal, the server going
#   window_test.sh BIN capturepaused  a capture stopped while paused is saved during the pause
#   window_test.sh BIN pointer   the pointer hides after two seconds still, and in fullscreen
#   window_test.sh BIN nowindow  DISPLAY set to a dead server: one line says why, the program runs on
#   window_test.sh BIN unanswered  a server that takes the connection and never answers: SIGTERM
#                                and SIGHUP end the run (a program's, the reel's) within 5 s
#                                with 143 and 129, one line, no recording and no partial file left
#   window_test.sh BIN stalled   the server stops answering mid-run: SIGTERM ends it with 143
#                                and one line, the partial recording left readable; while it
#                                answers, SIGTERM takes the ordinary way (stats, a whole GIF)
#   window_test.sh BIN launcher SOURCE_DIR   through ./mode13 from a folder of the
#                                caller's: Print Screen saves there; the window's class
#                                is its desktop entry's StartupWMClass
#   window_test.sh BIN reel      under openbox, mode13-reel: Ctrl+PageDown and Ctrl+PageUp run the
#                                next and previous program afresh in the same window, titled so
#   window_test.sh BIN reelcycle mode13-reel 1 passes from program to program by itself; a key ends it
set -euo pipefail
bin=$1
case_name=${2:-key}
source_dir=${3:-}
for tool in Xvfb xdotool pngcheck openbox xwd convert ffprobe ffmpeg xkill xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb xdotool pngcheck openbox x11-apps x11-utils imagemagick ffmpeg)" >&2; exit 1; }
done
# The test programs' folder, beside bin/.
test_bin=$(dirname "$bin")/tests/bin
work=$(mktemp -d)
program= server= manager= stub=
cleanup() {
    [ "$BASHPID" = $$ ] || return 0 # a copy of this shell, killed before it ran a program
    [ -n "$program" ] && kill -KILL "$program" 2>/dev/null || true
    [ -n "$stub" ] && kill "$stub" 2>/dev/null || true
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -z "${server:-}" ] || stop_virtual_x
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$*"
    [ -s "$work/err" ] && { echo "stderr:"; cat "$work/err"; }
    [ -s "$work/xvfb.log" ] && { echo "the X server ${DISPLAY:-} ($([ -n "$server" ] && kill -0 "$server" 2>/dev/null && echo running || echo gone)) said:"; tail -n 20 "$work/xvfb.log"; }
    exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/support/virtual_x.sh"
. "$(dirname "${BASH_SOURCE[0]}")/support/window_manager.sh"
start_server() { start_virtual_x "$work" "${screen:-1280x1024}"; }

# An X server with several modes (Xorg's dummy driver) instead, 1280x1024 to start.
start_server_with_modes() {
    local xorg=/usr/lib/xorg/Xorg
    [ -x "$xorg" ] || xorg=$(command -v Xorg) ||
        { echo "Xorg is missing (apt-get install xserver-xorg-core xserver-xorg-video-dummy)" >&2; exit 1; }
    mkdir "$work/xorg.d"
    cat >"$work/xorg.conf" <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 32768
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1280x1024" "1024x768" "800x600"
    EndSubSection
EndSection
EOF
    start_x_server "$work" "$work/xorg.out" "$xorg" -config "$work/xorg.conf" -configdir "$work/xorg.d" \
        -noreset -logfile "$work/xorg.log"
}

# The server's current mode, as xrandr reports it.
screen_mode() { xrandr | sed -n 's/^Screen 0: .*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }

# A window named as $1 is shown, or the program has ended without one.
window_or_end() { window_named "$1" || ! running; }

# Starts fire2x2 in a window with "$@" as extra environment; waits for it.
# The command is $program_command (the build's own fire2x2, by default).
program_command=("$bin/fire2x2")
start_program() {
    rm -rf "$work/frames"
    env VGA_DISPLAY=window VGA_RECORD="$work/frames/" "$@" "${program_command[@]}" >"$work/out" 2>"$work/err" &
    program=$!
    window=
    wait_until "$patience" window_or_end '^fire2x2 - mode13' || true
    [ -n "$window" ] || fail "no window appeared"
}

# Starts mode13-reel SECONDS ("$1") in a window with "${@:2}" as extra
# environment, from its data folder; waits for its first program's window.
start_reel() {
    rm -rf "$work/frames"
    (cd "$bin" && exec env VGA_DISPLAY=window VGA_RECORD="$work/frames/" "${@:2}" ./mode13-reel "$1") \
        >"$work/out" 2>"$work/err" &
    program=$!
    window=
    wait_until "$patience" window_or_end '^fire4x4 - mode13' || true
    [ -n "$window" ] || fail "no window appeared"
}

# An X server that never answers (x_server_stub silent) or relays to the
# virtual one until SIGUSR1 (x_server_stub relay N); its display number in
# $stub_display, each connection it took a line "accepted" in $work/stub.
start_stub() {
    "$test_bin/x_server_stub" "$@" >"$work/stub" 2>"$work/stub.err" &
    stub=$!
    stub_settled() { [ -s "$work/stub" ] || ! kill -0 "$stub" 2>/dev/null; }
    wait_until "$patience" stub_settled || true
    stub_display=$(head -n1 "$work/stub")
    [ -n "$stub_display" ] || fail "the stub X server did not start: $(cat "$work/stub.err")"
}
accepted() { grep -c '^accepted$' "$work/stub" || true; }

# The one line a run held by its window system ends with ($1: the signal).
check_gave_up_line() { # SIGNAL [PROGRAM]
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$1: expected one line on stderr"
    grep -qxF "${2:-fire2x2}: gave up waiting for the window system after $1" "$work/err" ||
        fail "$1: not the line expected: $(cat "$work/err")"
}

# A recording's frames as one line of their checksums, in order.
frame_hashes() { (cd "$1" && ls | sort | xargs md5sum | cut -d' ' -f1 | tr '\n' ' '); }

running() { kill -0 "$program" 2>/dev/null; }

ended() { ! running; }
# Waits up to $1 seconds for the program to end; its exit code in $status.
wait_end() {
    wait_until "$1" ended || return 1
    status=0
    wait "$program" || status=$?
    program=
}

frames() { find "$work/frames" -name '*.png' 2>/dev/null | wc -l; }
# Waits for more than $1 frames recorded, while the program runs.
more_frames_or_ended() { [ "$(frames)" -gt "$1" ] || ! running; }
wait_frames() {
    wait_until "$patience" more_frames_or_ended "$1"
    [ "$(frames)" -gt "$1" ]
}
title() { xdotool getwindowname "$window" 2>/dev/null; }

# Keys as the keyboard types them, into the focused window.
activate=no
press() {
    if [ "$activate" = yes ]; then
        timeout "$patience" xdotool windowactivate --sync "$window" 2>/dev/null || true
    else
        timeout "$patience" xdotool windowfocus --sync "$window" 2>/dev/null || true
    fi
    xdotool key --clearmodifiers "$@"
}

title_is() { [ "$(title)" = "$1" ]; }
# Waits for `title` to be $1.
wait_title() {
    wait_until "$patience" title_is "$1" || fail "the title is '$(title)', expected '$1'"
}

# openbox in its default configuration, which runs scrot for Print (a scrot
# that leaves the mark $work/scrot-ran).
start_manager() {
    start_window_manager "$work" || fail "openbox never ran scrot for Print: $(cat "$work/wm.log")"
    activate=yes
}
scrot_ran() { [ -e "$work/scrot-ran" ]; }
# Waits for a line of stderr that matches $1 (at least $2 of them).
err_lines() { [ "$(grep -c -- "$1" "$work/err")" -ge "${2:-1}" ]; }
wait_err() { wait_until "$patience" err_lines "$@" || true; }

# The colours of a rectangle of the window as it is on the screen, one
# "COUNT RRGGBB" line each: x y width height.
region_colours() {
    xwd -silent -id "$window" >"$work/window.xwd"
    convert "$work/window.xwd" -crop "${3}x${4}+$1+$2" +repage -format %c histogram:info:- |
        sed -n 's/^ *\([0-9]*\):.*#\([0-9A-F]\{6\}\).*/\1 \2/p'
}
# The notice's box at 960x720: 3 screen pixels a font pixel, 4 in from the
# picture's corner, 8 + 2 + 2 font pixels tall; wide enough for 16 characters.
notice_box() { region_colours 12 12 $(((16 * 8 + 4) * 3)) 36; }
# White pixels in a rectangle of the window: x y width height.
white_at() { region_colours "$@" | awk '$2 == "FFFFFF" { n = $1 } END { print n + 0 }'; }
white_in_notice_box() { notice_box | awk '$2 == "FFFFFF" { n = $1 } END { print n + 0 }'; }
# Waits for the notice to be $1 (shown or gone); the box as it was then in
# $work/notice, so that what is checked of it is what was seen, however late.
notice_is() {
    notice_box >"$work/notice"
    n=$(awk '$2 == "FFFFFF" { n = $1 } END { print n + 0 }' "$work/notice")
    { [ "$1" = shown ] && [ "$n" -gt 0 ]; } || { [ "$1" = gone ] && [ "$n" -eq 0 ]; }
}
wait_notice() {
    wait_until "$patience" notice_is "$1" || fail "the notice is not $1: $(tr '\n' ' ' <"$work/notice")"
}

geometry() { xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p'; }
geometry_is() { [ "$(geometry)" = "$1" ]; }
wait_geometry() {
    wait_until "$patience" geometry_is "$1" || fail "the window is $(geometry), expected $1"
}

[ "$case_name" = picture ] && screen=1600x1200
if [ "$case_name" = modes ]; then start_server_with_modes; else start_server; fi
case "$case_name" in
key)
    start_program VGA_STATS=1
    wait_frames 19 || fail "only $(frames) frames were shown" # let the fire rise a little
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    [ ! -s "$work/out" ] || fail "unexpected output: $(od -c "$work/out" | head)"
    n=$(frames)
    # At least the twenty waited for.
    [ "$n" -ge 20 ] || fail "only $n frames were shown"
    line=$(cat "$work/err")
    [[ "$line" =~ ^stats:\ ([0-9]+)\ retraces,\ ([0-9]+)\ pictures\ shown,\ ([0-9]+)\ not\ shown\ in\ time,\ ([0-9]+)\ late\ retraces$ ]] ||
        fail "no stats line: '$line'"
    r=${BASH_REMATCH[1]} s=${BASH_REMATCH[2]}
    [ "$s" -eq "$n" ] || fail "$s pictures shown but $n recorded"
    # How many pictures meet their retrace depends on the machine's load, and
    # the window's cost is measured in bench/, not here: only the counts' sense.
    [ "$s" -le "$r" ] || fail "$s pictures shown in only $r retraces"
    echo "window appeared, $n frames shown ($line), Escape ended it with exit code 0"
    ;;
hotkeys)
    mkdir "$work/shots"
    start_program VGA_SCREENSHOT_DIR="$work/shots"
    wait_frames 4 || fail "only $(frames) frames were shown"
    press Pause
    wait_title "fire2x2 - mode13 (paused)"
    # Print Screen, paused or not, saves the picture and types nothing.
    press Print
    wait_err '^screenshot: '
    shot=$(sed -n 's/^screenshot: //p' "$work/err")
    [ -f "$shot" ] || fail "no screenshot saved: '$shot'"
    [[ "$(basename "$shot")" =~ ^fire2x2-[0-9]{8}-[0-9]{6}-([0-9]{6})\.png$ ]] || fail "screenshot named $shot"
    [ "$(dirname "$shot")" = "$work/shots" ] || fail "screenshot not in VGA_SCREENSHOT_DIR: $shot"
    # Frame number: the picture on the screen, the last one recorded (once
    # the recording has caught up), and a second later still the last.
    held=$((10#${BASH_REMATCH[1]}))
    frames_reach() { [ "$(frames)" -ge "$1" ]; }
    wait_until "$patience" frames_reach "$held" || true
    [ "$(frames)" -eq "$held" ] || fail "screenshot $shot, but $(frames) frames recorded"
    sleep 1 # a second paused, not a wait for something
    [ "$(frames)" -eq "$held" ] || fail "frames recorded while paused: $held, then $(frames)"
    check=$(pngcheck -v "$shot")
    grep -q '320 x 200 image, 8-bit palette' <<<"$check" || fail "not an indexed 320x200 PNG: $check"
    grep -q 'chunk pHYs .*6x5 pixels/unit (6:5)' <<<"$check" || fail "no 6:5 pHYs: $check"
    # The next key ends the pause and is thrown away: the program goes on.
    press x
    wait_title "fire2x2 - mode13"
    # Twenty pictures on, it still runs.
    wait_frames "$((held + 20))" || true
    running || fail "the key that ended the pause reached the program"
    [ "$(frames)" -gt "$((held + 20))" ] || fail "no frames after the pause"
    # Ctrl+Pause is Ctrl-Break.
    press ctrl+Pause
    wait_end "$patience" || fail "Ctrl+Pause did not end the program"
    [ "$status" -eq 255 ] || fail "Ctrl+Pause: exit code $status, expected 255"
    [ "$(cat "$work/out")" = $'^C\r' ] || fail "Ctrl+Pause wrote '$(od -c "$work/out")'"
    echo "Pause held ($held frames), Print Screen saved $(basename "$shot"), Ctrl+Pause broke"
    ;;
fullscreen)
    # Fullscreen is the window manager's to give, as on a desktop; the
    # manager hands the keyboard to the window it activates.
    start_manager
    start_program VGA_FULLSCREEN=1
    wait_geometry 1280x1024
    press alt+Return
    wait_geometry 960x720
    press alt+Return
    wait_geometry 1280x1024
    # Twenty pictures on, it still runs.
    wait_frames "$(($(frames) + 20))" || true
    running || fail "Alt+Enter reached the program"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    echo "VGA_FULLSCREEN=1 started on the whole screen, Alt+Enter toggled it twice, Enter never typed"
    ;;
modes)
    command -v xrandr >/dev/null || { echo "xrandr is missing (apt-get install x11-xserver-utils)" >&2; exit 1; }
    xrandr | grep -q '^ *1024x768 ' || fail "the server has no 1024x768 mode: $(xrandr)"
    [ "$(screen_mode)" = 1280x1024 ] || fail "the server starts at $(screen_mode)"
    start_manager
    # True fullscreen would switch to the 1024x768 mode for a 960x720 window.
    start_program
    wait_geometry 960x720
    press alt+Return
    wait_geometry 1280x1024
    [ "$(screen_mode)" = 1280x1024 ] || fail "Alt+Enter switched the server to $(screen_mode)"
    press alt+Return
    wait_geometry 960x720
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    start_program VGA_FULLSCREEN=1
    wait_geometry 1280x1024
    [ "$(screen_mode)" = 1280x1024 ] || fail "VGA_FULLSCREEN=1 switched the server to $(screen_mode)"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    echo "fullscreen on a server of $(xrandr | grep -c '^   ') modes kept its mode 1280x1024"
    ;;
gone)
    for signal in TERM KILL TERM KILL; do
        [ -n "$server" ] || start_server
        start_program
        wait_frames 9 || fail "SIG$signal: only $(frames) frames recorded before the server went"
        stop_virtual_x "$signal"
        wait_end "$patience" || fail "SIG$signal: still running $patience s after the X server went away"
        [ "$status" -eq 129 ] || fail "X server killed with SIG$signal: exit code $status, expected 129"
        [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^fire2x2: the X server .* went away' "$work/err" ||
            fail "SIG$signal: expected one line on stderr"
        n=$(frames)
        [ "$n" -ge 10 ] || fail "only $n frames recorded"
        pngcheck -q "$work/frames"/*.png >/dev/null || fail "an incomplete recording: $(pngcheck -q "$work/frames"/*.png)"
        echo "X server killed with SIG$signal: exit code 129, $n complete frames, '$(cat "$work/err")'"
    done
    ;;
picture)
    command -v convert >/dev/null && command -v compare >/dev/null && command -v xwd >/dev/null ||
        { echo "convert, compare or xwd is missing (apt-get install imagemagick x11-apps)" >&2; exit 1; }
    for scale in nearest sharp; do
        mkdir -p "$work/shots-$scale"
        start_program VGA_SCALE=$scale VGA_SCREENSHOT_DIR="$work/shots-$scale"
        # The whole screen, all of it to be seen.
        xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1200
        wait_geometry 1600x1200
        # Long enough for the fire to change most rows after the resize.
        wait_frames 80 || fail "$scale: only $(frames) frames recorded"
        press Pause
        wait_title "fire2x2 - mode13 (paused)"
        press Print
        wait_err '^screenshot: '
        shot=$(sed -n 's/^screenshot: //p' "$work/err")
        [ -f "$shot" ] || fail "$scale: no screenshot saved"
        # Each picture pixel 5 columns wide and 6 rows tall, nothing mixed.
        convert "$shot" -filter point -resize 1600x1200! "$work/expected.png"
        # Once the screenshot's notice has gone from the window. The paused
        # mark stays in its place: a box of 20 x 12 font pixels, 5 x 6 screen
        # pixels each, 4 font pixels in from the corner; left out of both.
        convert "$work/expected.png" -fill black -draw 'rectangle 20,24 119,95' "$work/expected.png"
        window_shows_expected() {
            xwd -silent -id "$window" >"$work/window.xwd"
            convert "$work/window.xwd" -fill black -draw 'rectangle 20,24 119,95' "$work/window.png"
            differ=$(compare -metric AE "$work/window.png" "$work/expected.png" null: 2>&1) || true
            [ "$differ" = 0 ]
        }
        wait_until "$patience" window_shows_expected || true
        [ "$differ" = 0 ] || fail "$scale: $differ pixels of the window differ from the picture"
        # The first key ends the pause, the second the program.
        press Escape
        wait_title "fire2x2 - mode13"
        press Escape
        wait_end "$patience" || fail "$scale: the key did not end the program"
        [ "$status" -eq 0 ] || fail "$scale: exit code $status, expected 0"
    done
    echo "at 1600x1200 the window shows the picture pixel for pixel, nearest and sharp"
    ;;
stopped)
    # How many pictures come in time is then the program's and its server's
    # own doing, not the machine's load: both run ahead of other work (first
    # in, first out) where this test may ask for that, as root may.
    if chrt -f 1 true 2>/dev/null; then
        chrt -a -f -p 1 "$server" >/dev/null
        program_command=(chrt -f 1 "$bin/fire2x2")
    fi
    start_program VGA_STATS=1 VGA_KEYS=280:Esc
    wait_frames 29 || fail "only $(frames) frames recorded"
    kill -STOP "$program"
    sleep 0.3 # the gap itself, not a wait for something
    kill -CONT "$program"
    wait_end "$patience" || fail "did not end at retrace 280"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    line=$(cat "$work/err")
    [[ "$line" =~ ^stats:\ ([0-9]+)\ retraces,\ ([0-9]+)\ pictures\ shown,\ ([0-9]+)\ not\ shown\ in\ time,\ ([0-9]+)\ late\ retraces$ ]] ||
        fail "no stats line: '$line'"
    r=${BASH_REMATCH[1]} s=${BASH_REMATCH[2]} d=${BASH_REMATCH[3]} l=${BASH_REMATCH[4]}
    [ "$r" -eq 280 ] || fail "$r retraces, the keys ended it at 280"
    [ "$r" -eq $((s + l)) ] || fail "$r retraces, but $s shown and $l late: '$line'"
    # 0.3 s is 21.03 retraces: at least 20 whole ones passed unseen.
    [ "$l" -ge 20 ] || fail "only $l late retraces in a 0.3 s stop: '$line'"
    [ $((2 * d)) -lt "$s" ] || fail "$d of $s pictures not shown in time: '$line'"
    [ "$(frames)" -eq "$s" ] || fail "$s pictures shown but $(frames) recorded"
    echo "stopped 0.3 s: $line"
    ;;
closed | closedwm)
    # closedwm: the same under a window manager, which reparents the window
    # into a frame of its own, so that the window's destruction comes as the
    # manager sees it. openbox is up once it names itself on the root
    # window, and manages a window once it has given it a frame.
    under= whens="running paused"
    if [ "$case_name" = closedwm ]; then
        # Up once its keys work: its event loop runs, so it maps what it manages.
        start_window_manager "$work" || fail "openbox did not start: $(cat "$work/wm.log")"
        activate=yes under=" under openbox" whens="running paused running"
    fi
    stats='^stats: [0-9]+ retraces, [0-9]+ pictures shown, [0-9]+ not shown in time, [0-9]+ late retraces$'
    for when in $whens; do
        start_program VGA_STATS=1
        if [ -n "$under" ]; then
            framed() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }
            wait_until "$patience" framed || fail "$when: openbox never framed the window"
        fi
        wait_frames 9 || fail "$when: only $(frames) frames recorded"
        if [ "$when" = paused ]; then
            press Pause
            wait_title "fire2x2 - mode13 (paused)"
        fi
        xdotool windowclose "$window"
        wait_end "$patience" || fail "$when: still running $patience s after its window was destroyed$under"
        [ "$status" -eq 0 ] || fail "$when: window destroyed: exit code $status, expected 0"
        [ "$(wc -l <"$work/err")" -eq 1 ] && grep -Eq "$stats" "$work/err" ||
            fail "$when: expected the stats line alone on stderr"
        pngcheck -q "$work/frames"/*.png >/dev/null || fail "$when: an incomplete recording"
        echo "window destroyed by another client$under while $when: exit code 0, '$(cat "$work/err")'"
    done
    ;;
notices)
    # While paused, once the notice "paused" has gone, a mark stays: the
    # box of "||", 20 x 12 font pixels at 960x720 (3 x 3 screen pixels
    # each, 4 font pixels in), white in it and none where "paused" was.
    start_program
    wait_frames 9 || fail "only $(frames) frames were shown"
    [ "$(white_in_notice_box)" -eq 0 ] || fail "white in the notice's place before any notice"
    press Pause
    wait_title "fire2x2 - mode13 (paused)"
    wait_notice shown
    paused_notice_gone() { [ "$(white_at 72 12 96 36)" -eq 0 ]; }
    wait_until "$patience" paused_notice_gone || fail "the notice 'paused' never went" # it lasts about 2 s
    [ "$(white_at 12 12 60 36)" -gt 0 ] || fail "no mark shows while paused: $(notice_box | tr '\n' ' ')"
    [ "$(title)" = "fire2x2 - mode13 (paused)" ] || fail "no longer paused: $(title)"
    press x
    wait_title "fire2x2 - mode13"
    wait_notice gone
    # A window smaller than the picture (300x225: one screen pixel a font
    # pixel, 4 in) still shows its notices: Ctrl+F5's "screenshot saved".
    mkdir "$work/shots"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    start_program VGA_SCREENSHOT_DIR="$work/shots"
    xdotool windowsize "$window" 300 225
    wait_geometry 300x225
    wait_frames 9 || fail "only $(frames) frames were shown"
    [ "$(white_at 4 4 132 12)" -eq 0 ] || fail "white in the small window's notice place before any notice"
    press ctrl+F5
    wait_err '^screenshot: '
    grep -q '^screenshot: /' "$work/err" || fail "no screenshot saved"
    small_notice_shown() { [ "$(white_at 4 4 132 12)" -gt 0 ]; }
    wait_until "$patience" small_notice_shown || fail "no notice in a 300x225 window: $(region_colours 0 0 140 20 | tr '\n' ' ')"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    echo "paused: the mark stayed after the notice; a notice showed in a 300x225 window"
    ;;
renderer)
    # SDL's renderer, as a GPU would scale: crt's bright rows as sharp's,
    # its scanline rows darker, never black. The same picture (VGA_CLOCK and
    # a pause at retrace 40) in sharp, then crt; each screen row's mean
    # colour compared, away from the paused mark at the top. (Paused and
    # unpaced, the program spins until the test ends it.)
    declare -A frame
    row_means() { # one "R G B" line per row of the window
        xwd -silent -id "$window" >"$work/window.xwd"
        convert "$work/window.xwd" -scale 1x720! -depth 8 txt:- |
            sed -n 's/^0,\([0-9]*\): (\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3 \4/p'
    }
    # Unpaced, no retrace is ever late: retrace 40 holds the same frame in
    # both runs, however busy the machine (Print Screen names it).
    mkdir "$work/shots"
    held_frame() {
        press Print
        wait_err '^screenshot: '
        local shot
        shot=$(sed -n 's/^screenshot: //p' "$work/err")
        shot=${shot%.png}
        echo "${shot##*-}"
    }
    for scale in sharp crt; do
        start_program SDL_RENDER_DRIVER=software VGA_SCALE=$scale VGA_CLOCK=12:00:00.00 \
            VGA_PACE=none VGA_KEYS=40:Pause VGA_SCREENSHOT_DIR="$work/shots"
        wait_title "fire2x2 - mode13 (paused)"
        frame[$scale]=$(held_frame)
        # Once the notices have gone, two readings alike: the held picture.
        window_settled() {
            row_means >"$work/$scale.rows"
            if [ "$(white_at 72 12 96 36)" -eq 0 ] && [ -s "$work/$scale.rows" ] &&
                cmp -s "$work/$scale.rows" "$work/$scale.last"; then return 0; fi
            cp "$work/$scale.rows" "$work/$scale.last"
            return 1
        }
        wait_until "$patience" window_settled || fail "$scale: the window never settled"
        press Escape
        wait_title "fire2x2 - mode13"
        press Escape
        wait_end "$patience" || fail "$scale: program did not end after the key"
        [ "$status" -eq 0 ] || fail "$scale: exit code $status, expected 0"
    done
    [ -n "${frame[sharp]}" ] && [ "${frame[sharp]}" = "${frame[crt]}" ] ||
        fail "not the same frame held in both runs: ${frame[sharp]}, ${frame[crt]}"
    # The rule: 720 rows of 200 picture rows, k = 3 whole rows, the last
    # (k + 1) / 3 = 1 of the rows whose centres fall in each picture row at
    # 144/256; the others as sharp shows them.
    checked=$(awk -v dark=144 '
        NR == FNR { r[$1] = $2; g[$1] = $3; b[$1] = $4; next }
        $1 >= 60 {
            y = $1; p = int((2 * y + 1) * 200 / 1440); q = int((2 * y + 3) * 200 / 1440)
            shade = (q != p || y == 719) ? dark : 256
            split($2 " " $3 " " $4, c, " ")
            want[1] = r[y] * shade / 256; want[2] = g[y] * shade / 256; want[3] = b[y] * shade / 256
            for (i = 1; i <= 3; ++i) {
                d = c[i] - want[i]; if (d < 0) d = -d
                if (d > 3) { printf "row %d (shade %d): %s %s %s, sharp %s %s %s\n", y, shade, $2, $3, $4, r[y], g[y], b[y]; bad = 1; exit }
            }
            if (r[y] + g[y] + b[y] > 30) ++bright
        }
        END { if (!bad) print bright + 0 }' "$work/sharp.rows" "$work/crt.rows")
    [[ "$checked" =~ ^[0-9]+$ ]] || fail "crt on the renderer: $checked"
    [ "$checked" -ge 100 ] || fail "only $checked rows with anything to shade"
    echo "crt on SDL's software renderer: $checked rows with colour, each as sharp's or 144/256 of it"
    ;;
shm)
    # The window's shared images are marked removed as soon as both sides
    # hold them: a run killed outright leaves no segment once the server
    # has let go of its client.
    for run in 1 2 3; do
        start_program
        wait_frames 4 || fail "only $(frames) frames were shown"
        pid=$program
        segments() { ipcs -m -p | awk -v p="$pid" '$3 == p { print $1 }'; }
        [ -n "$(segments)" ] || fail "run $run: no shared-memory segment of the program's: $(ipcs -m -p)"
        kill -KILL "$program"
        wait "$program" 2>/dev/null || true
        program=
        left=yes
        no_segments() { [ -z "$(segments)" ]; }
        wait_until "$patience" no_segments && left=
        if [ -n "$left" ]; then
            left=$(segments | tr '\n' ' ')
            for id in $left; do ipcrm -m "$id"; done # not left behind by the test either
            fail "run $run: segments left after kill -9: $left"
        fi
    done
    echo "three runs killed with SIGKILL left no shared-memory segment"
    ;;
killed)
    start_program
    wait_frames 9 || fail "only $(frames) frames recorded"
    xkill -id "$window" >/dev/null
    wait_end "$patience" || fail "still running $patience s after its connection was killed"
    [ "$status" -eq 129 ] || fail "connection killed: exit code $status, expected 129"
    expected="fire2x2: the X server $DISPLAY closed the window's connection (a client killed it); the window is gone"
    [ "$(cat "$work/err")" = "$expected" ] || fail "expected one line: $expected"
    kill -0 "$server" || fail "the X server ended"
    pngcheck -q "$work/frames"/*.png >/dev/null || fail "an incomplete recording"
    echo "connection killed: exit code 129, '$(cat "$work/err")'"
    ;;
launcher)
    # The caller's folder has a space in its name, as folders often do.
    caller="$work/my shots"
    mkdir "$caller"
    cd "$caller"
    program_command=("$source_dir/mode13" run fire2x2)
    export MODE13_BUILD_DIR="${bin%/bin}"
    start_program
    wait_title "fire2x2 - mode13"
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
    [ "$class" = '"mode13-fire2x2", "mode13-fire2x2"' ] || fail "the window's class is '$class'"
    press Print
    wait_err '^screenshot: '
    shot=$(sed -n 's/^screenshot: //p' "$work/err")
    [ -f "$shot" ] && [ "$(dirname "$shot")" = "$caller" ] || fail "screenshot not in the caller's folder: '$shot'"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    # A folder the settings file names is not overridden by the caller's.
    mkdir -p "$work/config/mode13" "$work/elsewhere"
    echo "VGA_SCREENSHOT_DIR=$work/elsewhere" >"$work/config/mode13/settings"
    start_program XDG_CONFIG_HOME="$work/config"
    press Print
    wait_err '^screenshot: '
    other=$(sed -n 's/^screenshot: //p' "$work/err")
    [ -f "$other" ] && [ "$(dirname "$other")" = "$work/elsewhere" ] ||
        fail "screenshot not in the settings file's folder: '$other'"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    # The documented example file: its folder, the home's, not there yet,
    # is made at the first save.
    printf '# my mode13\nVGA_SCALE=integer\nVGA_STATS=1\nVGA_SCREENSHOT_DIR=Pictures/mode13\n' \
        >"$work/config/mode13/settings"
    mkdir -p "$work/home"
    start_program XDG_CONFIG_HOME="$work/config" HOME="$work/home"
    press Print
    wait_err '^screenshot: '
    third=$(sed -n 's/^screenshot: //p' "$work/err")
    [ -f "$third" ] && [ "$(dirname "$third")" = "$work/home/Pictures/mode13" ] ||
        fail "the documented settings file: screenshot not in ~/Pictures/mode13: '$third' ($(cat "$work/err"))"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    echo "through ./mode13: class $class, Print Screen saved $(basename "$shot") in the caller's folder"
    ;;
screenshot)
    # openbox's default keys take Print (for scrot); Ctrl+F5 is free.
    start_manager
    mkdir "$work/shots"
    start_program VGA_SCREENSHOT_DIR="$work/shots"
    wait_frames 9 || fail "only $(frames) frames were shown"
    [ "$(white_in_notice_box)" -eq 0 ] || fail "white in the notice's place before any notice"
    press Print
    wait_until "$patience" scrot_ran || true
    [ -e "$work/scrot-ran" ] || fail "openbox did not take Print"
    press ctrl+F5
    wait_err '^screenshot: '
    [ "$(grep -c '^screenshot: ' "$work/err")" -eq 1 ] || fail "expected one screenshot line"
    shot=$(sed -n 's/^screenshot: //p' "$work/err")
    [ -f "$shot" ] || fail "no screenshot saved: '$shot'"
    wait_notice shown
    # The notice is white text on its black box, each font pixel 3 x 3.
    colours=$(notice_box | awk '{print $2}' | sort | tr '\n' ' ')
    [ "$colours" = "000000 FFFFFF " ] || fail "the notice's box holds $colours"
    [ $(($(white_in_notice_box) % 9)) -eq 0 ] || fail "the notice's pixels are not 3 x 3"
    # A second screenshot while the notice shows: the picture alone, as
    # the recording holds it.
    press ctrl+F5
    wait_err '^screenshot: ' 2
    second=$(sed -n 's/^screenshot: //p' "$work/err" | tail -n1)
    frame=${second%.png}
    frame=${frame##*-}
    wait_frames "$((10#$frame))" || fail "frame $frame never recorded"
    for s in "$shot" "$second"; do
        f=${s%.png}
        f=${f##*-}
        cmp -s "$s" "$work/frames/$f.png" || fail "$(basename "$s") is not recorded frame $f"
    done
    [ "$(convert "$work/frames/$frame.png" -crop 160x16+0+0 -format %c histogram:info:- | grep -c '#FFFFFF')" -eq 0 ] ||
        fail "white in the recorded frame where the notice is"
    start=$(date +%s%N)
    wait_notice gone
    shown_ms=$((($(date +%s%N) - start) / 1000000))
    running || fail "Ctrl+F5 or Print reached the program"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    echo "under openbox, Print ran scrot and Ctrl+F5 saved $(basename "$shot"); the notice showed, gone $shown_ms ms after the second press was seen, and is in neither screenshot nor recording"
    ;;
capture)
    mkdir "$work/shots"
    # Ended by the second press, beside the VGA_RECORD recording.
    start_program VGA_SCREENSHOT_DIR="$work/shots" VGA_CAPTURE=mkv
    wait_frames 4 || fail "only $(frames) frames were shown"
    press ctrl+shift+F5
    wait_err '^capture: started '
    video=$(sed -n 's/^capture: started //p' "$work/err")
    [[ "$(basename "$video")" =~ ^fire2x2-[0-9]{8}-[0-9]{6}\.mkv$ ]] || fail "capture named '$video'"
    [ "$(dirname "$video")" = "$work/shots" ] || fail "capture not in VGA_SCREENSHOT_DIR: $video"
    wait_notice shown
    wait_frames "$(($(frames) + 30))" || fail "no frames after the capture began"
    press ctrl+shift+F5
    wait_err '^capture: saved '
    grep -qxF "capture: saved $video" "$work/err" || fail "the capture was not saved"
    running || fail "Ctrl+Shift+F5 reached the program"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    # FFV1 is exact: its frames are a run of the recorded frames, in order.
    ffmpeg -nostdin -v error -i "$video" -f framemd5 -pix_fmt rgb24 - | awk -F', *' '!/^#/ {print $6}' >"$work/video.md5"
    for f in "$work/frames"/*.png; do
        ffmpeg -nostdin -v error -i "$f" -f framemd5 -pix_fmt rgb24 - | awk -F', *' '!/^#/ {print $6}'
    done >"$work/frames.md5"
    n=$(wc -l <"$work/video.md5")
    [ "$n" -ge 20 ] || fail "only $n frames captured"
    first=$(grep -nxF "$(head -n1 "$work/video.md5")" "$work/frames.md5" | head -n1 | cut -d: -f1)
    [ -n "$first" ] || fail "the capture's first frame is no recorded frame"
    [ "$first" -gt 1 ] || fail "the capture began with the recording, not at the press"
    sed -n "${first},$((first + n - 1))p" "$work/frames.md5" | cmp -s - "$work/video.md5" ||
        fail "the capture's $n frames are not recorded frames $first.. in order"
    [ "$((first + n - 1))" -lt "$(frames)" ] || fail "the capture ran on to the end, not to the second press"
    # One retrace a frame: the time base and the rate of the VGA.
    rate=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$video" </dev/null)
    [ "$rate" = "23549/336" ] || fail "capture's rate $rate"
    summary="Ctrl+Shift+F5 twice: frames $first..$((first + n - 1)) of the recording as $(basename "$video")"
    # Every other way out finishes it too.
    for way in key TERM server; do
        rm -f "$work/shots"/*
        : >"$work/err"
        [ -n "$server" ] || start_server
        start_program VGA_SCREENSHOT_DIR="$work/shots" VGA_CAPTURE=mp4
        wait_frames 4 || fail "$way: only $(frames) frames were shown"
        press ctrl+shift+F5
        wait_err '^capture: started '
        video=$(sed -n 's/^capture: started //p' "$work/err")
        [ -n "$video" ] || fail "$way: no capture started"
        wait_frames "$(($(frames) + 20))" || fail "$way: no frames after the capture began"
        case $way in
        key) press Escape; expected=0 ;;
        TERM) kill -TERM "$program"; expected=143 ;;
        server) stop_virtual_x KILL; expected=129 ;;
        esac
        wait_end "$patience" || fail "$way: the program did not end"
        [ "$status" -eq "$expected" ] || fail "$way: exit code $status, expected $expected"
        grep -qxF "capture: saved $video" "$work/err" || fail "$way: the capture was not saved"
        count=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$video" </dev/null)
        [ "$count" -ge 20 ] || fail "$way: the capture holds $count frames"
        summary="$summary; ended by $way (exit $status): $count frames"
    done
    echo "$summary"
    ;;
capturepaused)
    mkdir "$work/shots"
    start_program VGA_SCREENSHOT_DIR="$work/shots" VGA_CAPTURE=mkv
    wait_frames 4 || fail "only $(frames) frames were shown"
    press ctrl+shift+F5
    for _ in $(seq 600); do grep -q '^capture: started ' "$work/err" && break; sleep 0.05; done
    video=$(sed -n 's/^capture: started //p' "$work/err")
    [ -n "$video" ] || fail "no capture started"
    wait_frames "$(($(frames) + 10))" || fail "no frames after the capture began"
    press Pause
    wait_title "fire2x2 - mode13 (paused)"
    held=$(frames)
    # Stopped while paused: its last retrace passes with the pause, and
    # it is saved then, not when the pause ends.
    press ctrl+shift+F5
    for _ in $(seq 600); do grep -q '^capture: saved ' "$work/err" && break; sleep 0.05; done
    grep -qxF "capture: saved $video" "$work/err" || fail "the capture stopped while paused is not saved"
    [ "$(title)" = "fire2x2 - mode13 (paused)" ] || fail "the pause ended: '$(title)'"
    [ "$(frames)" -eq "$held" ] || fail "pictures were shown while paused"
    count=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$video")
    [ "$count" -ge 10 ] || fail "the capture holds $count frames"
    press x
    wait_title "fire2x2 - mode13"
    press Escape
    wait_end 10 || fail "program did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    echo "Ctrl+Shift+F5 while paused: saved during the pause, $count frames"
    ;;
pointer)
    start_program
    xdotool mousemove --window "$window" 300 300
    probe() { "$test_bin/cursor_probe"; }
    pointer_is() { [ "$(probe)" = "$1" ]; }
    wait_until "$patience" pointer_is shown || fail "the pointer is not shown while it moves"
    start=$(date +%s%N)
    wait_until 10 pointer_is hidden || fail "the pointer still shows 10 s after it stopped"
    still_ms=$((($(date +%s%N) - start) / 1000000))
    [ "$still_ms" -ge 1500 ] || fail "the pointer hid after only $still_ms ms"
    xdotool mousemove --window "$window" 310 310
    wait_until "$patience" pointer_is shown || fail "the pointer does not come back when it moves"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    # Fullscreen: hidden even while it moves.
    start_manager
    start_program VGA_FULLSCREEN=1
    wait_geometry 1280x1024
    moved_and_hidden() { xdotool mousemove --window "$window" $((300 + RANDOM % 20)) 300; pointer_is hidden; }
    wait_until "$patience" moved_and_hidden || fail "the pointer shows in fullscreen"
    for i in $(seq 20); do
        xdotool mousemove --window "$window" $((300 + i)) 300
        sleep 0.05 # a second of moves
    done
    [ "$(probe)" = hidden ] || fail "the pointer shows in fullscreen while it moves"
    press Escape
    wait_end "$patience" || fail "program did not end after the key"
    echo "the pointer hid after $still_ms ms still, came back on moving, and stays hidden in fullscreen"
    ;;
nowindow)
    # A display name nobody serves, no terminal: headless, said in one line.
    env DISPLAY=:59999 VGA_KEYS=5:x "$bin/fire2x2" </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "${status:-0}" -eq 0 ] || fail "exit code $status, expected 0"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "expected one line on stderr"
    grep -qE '^fire2x2: no window: .+; running without a display$' "$work/err" || fail "the line says '$(cat "$work/err")'"
    echo "DISPLAY=:59999: '$(cat "$work/err")', exit code 0"
    ;;
reel)
    # The pictures after each switch are that program's from its start, as
    # it records alone headless at the same time of day.
    start_manager
    start_reel 1000 VGA_CLOCK=12:00:00.00
    wait_frames 60 || fail "only $(frames) frames were shown"
    # A size of the test's own, which a new window would not have.
    xdotool windowsize "$window" 640 480
    wait_geometry 640x480
    press ctrl+Next
    wait_title "fire2x4 - mode13"
    wait_frames $(($(frames) + 100)) || fail "fire2x4 showed too few frames"
    press ctrl+Prior
    wait_title "fire4x4 - mode13"
    wait_frames $(($(frames) + 60)) || fail "fire4x4 showed too few frames"
    press ctrl+Prior
    wait_title "palrot - mode13"
    wait_frames $(($(frames) + 60)) || fail "palrot showed too few frames"
    windows=$(xdotool search --name ' - mode13$' 2>/dev/null | sort -u)
    [ "$windows" = "$window" ] || fail "windows '$windows', expected the one window $window"
    [ "$(geometry)" = 640x480 ] || fail "the window is $(geometry) after the switches, not the 640x480 it was given"
    press x
    wait_end "$patience" || fail "the reel did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    for p in fire2x4:100 fire4x4:60 palrot:60; do
        IFS=: read -r name count <<<"$p"
        (cd "$bin" && VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS="$count:x" \
            VGA_RECORD="$work/alone-$name/" "./$name" >/dev/null)
    done
    reel=$(frame_hashes "$work/frames")
    for p in fire2x4:1 fire4x4:2 palrot:1; do
        IFS=: read -r name times <<<"$p"
        alone=$(frame_hashes "$work/alone-$name")
        seen=$(awk -v all="$reel" -v part="$alone" \
            'BEGIN { n = 0; while ((i = index(all, part)) > 0) { n++; all = substr(all, i + 1) } print n }')
        [ "$seen" -ge "$times" ] || fail "$name's first frames are in the reel's recording $seen times, expected $times"
    done
    echo "Ctrl+PageDown, Ctrl+PageUp twice: fire2x4, fire4x4 again, palrot, each from its first frame, in window $window"
    ;;
reelcycle)
    start_reel 1
    wait_title "fire2x4 - mode13"
    wait_title "fire2x2 - mode13"
    press x
    wait_end "$patience" || fail "the reel did not end after the key"
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    echo "mode13-reel 1: fire4x4, fire2x4, fire2x2 in window $window; a key ended it with 0"
    ;;
unanswered)
    start_stub silent
    summary="a server that never answers:"
    # A program alone, and the reel (whose recording goes on across programs).
    for run in "fire2x2 TERM" "fire2x2 HUP" "reel TERM"; do
        read -r who signal <<<"$run"
        rm -f "$work"/rec*
        taken=$(accepted)
        if [ "$who" = reel ]; then command=(./mode13-reel 1); else command=("./$who"); fi
        (cd "$bin" && exec env -u WAYLAND_DISPLAY DISPLAY=":$stub_display" VGA_DISPLAY=window \
            VGA_RECORD="$work/rec.gif" "${command[@]}") </dev/null >"$work/out" 2>"$work/err" &
        program=$!
        accepted_more() { [ "$(accepted)" -gt "$taken" ]; }
        wait_until "$patience" accepted_more || true
        [ "$(accepted)" -gt "$taken" ] || fail "SIG$signal: the program never connected"
        [ -e "$work/rec.partial.gif" ] || fail "$who SIG$signal: no partial file while it waits"
        start=$(date +%s%N)
        kill -"$signal" "$program"
        wait_end 5 || fail "$who: SIG$signal did not end the program within 5 s"
        ms=$((($(date +%s%N) - start) / 1000000))
        expected=$((128 + $(kill -l "$signal")))
        [ "$status" -eq "$expected" ] || fail "$who SIG$signal: exit code $status, expected $expected"
        # The reel's first program names it.
        check_gave_up_line "SIG$signal" "$([ "$who" = reel ] && echo fire4x4 || echo "$who")"
        left=$(cd "$work" && ls -d rec* 2>/dev/null || true)
        [ -z "$left" ] || fail "$who SIG$signal: left $left"
        summary="$summary $who SIG$signal: exit $status after $ms ms, nothing left;"
    done
    echo "$summary"
    ;;
stalled)
    start_stub relay "${DISPLAY#:}"
    partial_gif_grew() { [ "$(stat -c %s "$work/rec.partial.gif" 2>/dev/null || echo 0)" -gt 2000 ]; }
    # While the server answers, a signal ends the run the ordinary way.
    start_program DISPLAY=":$stub_display" VGA_STATS=1 VGA_RECORD="$work/rec.gif"
    wait_until "$patience" partial_gif_grew || true
    kill -TERM "$program"
    wait_end "$patience" || fail "answered: SIGTERM did not end the program"
    [ "$status" -eq 143 ] || fail "answered: exit code $status, expected 143"
    grep -q '^stats: ' "$work/err" || fail "answered: no stats line"
    ! grep -q 'gave up' "$work/err" || fail "answered: the watchdog ended it"
    [ -s "$work/rec.gif" ] && [ ! -e "$work/rec.partial.gif" ] || fail "answered: the GIF was not finished"
    whole=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/rec.gif" </dev/null)
    rm -f "$work/rec.gif"
    start_program DISPLAY=":$stub_display" VGA_RECORD="$work/rec.gif"
    wait_until "$patience" partial_gif_grew || true
    kill -USR1 "$stub"
    # Held once it waits for the server three looks in a row.
    held=0
    held_by_server() {
        if [ "$(cat "/proc/$program/wchan" 2>/dev/null)" = do_sys_poll ]; then held=$((held + 1)); else held=0; fi
        [ "$held" -ge 3 ]
    }
    wait_until "$patience" held_by_server || true
    [ "$held" -ge 3 ] || fail "the program never waited for the stopped server"
    start=$(date +%s%N)
    kill -TERM "$program"
    wait_end 5 || fail "SIGTERM did not end the program held by the server within 5 s"
    ms=$((($(date +%s%N) - start) / 1000000))
    [ "$status" -eq 143 ] || fail "exit code $status, expected 143"
    check_gave_up_line SIGTERM
    [ ! -e "$work/rec.gif" ] || fail "a GIF was put in the name's place"
    count=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/rec.partial.gif" </dev/null 2>/dev/null || true)
    [ "${count:-0}" -ge 1 ] || fail "the partial GIF is not readable"
    echo "answered: exit 143, stats, a whole GIF of $whole frames; stopped: exit 143 after $ms ms, one line, rec.partial.gif readable ($count frames)"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
