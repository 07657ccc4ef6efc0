#!/usr/bin/env bash
# What the README's Reliability table reports, tried again on this machine:
# signals during recorded runs, a full disk under a recording, the X server
# going away under a window or never answering, a hundred paced programs at once, a terminal
# that stops reading, hostile settings, the libretro core restarted again and
# again while recording, the page server's memory under clients that stop
# reading. Prints one Markdown table row per trial. Needs a
# built tree, pngcheck, gifsicle and ffprobe; the full disk needs root (a
# small tmpfs), the window Xvfb.
#   bench/reliability.sh [BUILD_DIR] [RUNS]
set -uo pipefail

build=${1:-build}
runs=${2:-20}
bin="$build/bin"
work=$(mktemp -d)
trap 'umount "$work/full" 2>/dev/null; rm -rf "$work"' EXIT

row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }

# Every file of folder $1 a PNG that pngcheck passes: "N files, N valid".
pngs_valid() {
    local files=0 valid=0 f
    for f in "$1"/*; do
        [ -e "$f" ] || continue
        files=$((files + 1))
        pngcheck -q "$f" >/dev/null 2>&1 && valid=$((valid + 1))
    done
    echo "$files $valid"
}

# A signal at a random moment of a paced, recorded run: the documented exit
# code, and every recorded file whole.
signal_trial() { # signal expected-code
    local sig=$1 want=$2 ok=0 i code files valid gif_ok=0
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/rec" "$work/run.gif"
        VGA_DISPLAY=none VGA_PACE=real VGA_RECORD="$work/rec/" "$bin/fire2x2" >/dev/null 2>&1 &
        local pid=$!
        sleep "0.$((RANDOM % 9 + 1))"
        kill "-$sig" "$pid"
        wait "$pid"
        code=$?
        read -r files valid < <(pngs_valid "$work/rec")
        [ "$code" -eq "$want" ] && [ "$files" -gt 0 ] && [ "$files" -eq "$valid" ] && ok=$((ok + 1))
        VGA_DISPLAY=none VGA_PACE=real VGA_RECORD="$work/run.gif" "$bin/fire2x2" >/dev/null 2>&1 &
        pid=$!
        sleep "0.$((RANDOM % 9 + 1))"
        kill "-$sig" "$pid"
        wait "$pid"
        code=$?
        [ "$code" -eq "$want" ] && gifsicle -I "$work/run.gif" >/dev/null 2>&1 && gif_ok=$((gif_ok + 1))
    done
    row "SIG$sig at a random moment of a paced \`fire2x2\`, recording PNGs / a GIF" \
        "$runs + $runs" "exit $want with every PNG whole: $ok of $runs; with a whole GIF: $gif_ok of $runs"
}

# SIGKILL during an unpaced recording: whatever is left must be whole.
kill_trial() {
    local ok=0 i files valid
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/rec"
        VGA_DISPLAY=none VGA_RECORD="$work/rec/" VGA_KEYS=100000:x "$bin/fire2x1" &
        local pid=$!
        sleep "0.$((RANDOM % 9 + 1))"
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
        read -r files valid < <(pngs_valid "$work/rec")
        [ "$files" -eq "$valid" ] && ok=$((ok + 1))
    done
    row "SIGKILL at a random moment of an unpaced \`fire2x1\` recording PNGs" "$runs" \
        "every file left a whole PNG: $ok of $runs"
}

# Frames ffprobe reads from file $1 (0 where it reads none or errs).
frames_read() {
    local n
    n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of csv=p=0 "file:$1" 2>&1) || n=0
    [[ "$n" =~ ^[0-9]+$ ]] && echo "$n" || echo 0
}

# SIGKILL at a random moment (0.6 to 2 s) of a paced recording over an
# earlier one: that one untouched, the partial file beside it readable.
recording_kill_trial() {
    local ext i pid readable kept frames total
    for ext in mkv mp4 webm gif; do
        readable=0 kept=0 total=0
        rm -f "$work"/keep*."$ext"
        VGA_DISPLAY=none VGA_KEYS=20:x VGA_RECORD="$work/keep.$ext" "$bin/fire2x2" >/dev/null 2>&1
        local before
        before=$(md5sum <"$work/keep.$ext")
        for ((i = 0; i < runs; i++)); do
            rm -f "$work/keep.partial.$ext"
            VGA_DISPLAY=none VGA_PACE=real VGA_RECORD="$work/keep.$ext" "$bin/fire2x2" >/dev/null 2>&1 &
            pid=$!
            sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.6 + 1.4 * r / 32767 }')"
            kill -KILL "$pid"
            wait "$pid" 2>/dev/null
            frames=$(frames_read "$work/keep.partial.$ext")
            [ "$frames" -gt 0 ] && readable=$((readable + 1)) && total=$((total + frames))
            [ "$(md5sum <"$work/keep.$ext")" = "$before" ] && kept=$((kept + 1))
        done
        row "SIGKILL 0.6–2 s into a paced \`fire2x2\` recording \`.$ext\` over an earlier one" "$runs" \
            "earlier file unchanged: $kept of $runs; \`keep.partial.$ext\` read by ffprobe: $readable of $runs ($((total / (readable > 0 ? readable : 1))) frames on average)"
    done
}

# A run refused before its first picture over an earlier recording.
refused_trial() {
    local ext ok=0 n=0 before
    for ext in gif mkv mp4 webm; do
        rm -f "$work"/keep*."$ext"
        VGA_DISPLAY=none VGA_KEYS=50:x VGA_RECORD="$work/keep.$ext" "$bin/fire2x2" >/dev/null 2>&1
        before=$(md5sum <"$work/keep.$ext")
        VGA_DISPLAY=terminal VGA_RECORD="$work/keep.$ext" "$bin/fire2x2" </dev/null >/dev/null 2>&1
        n=$((n + 1))
        [ "$(md5sum <"$work/keep.$ext")" = "$before" ] && ! [ -e "$work/keep.partial.$ext" ] && ok=$((ok + 1))
        (cd "$bin" && VGA_DISPLAY=none VGA_RECORD="$work/keep.$ext" ./spin3d nothere.pt3 >/dev/null 2>&1)
        n=$((n + 1))
        [ "$(md5sum <"$work/keep.$ext")" = "$before" ] && ! [ -e "$work/keep.partial.$ext" ] && ok=$((ok + 1))
    done
    row "a run refused before its first picture (no terminal; a missing point file) over an earlier GIF, .mkv, .mp4, .webm" \
        "$n" "earlier file unchanged, nothing left beside it: $ok of $n"
}

# Recording into a FIFO nobody reads: refused at once, never a hang.
fifo_trial() {
    local ext ok=0 n=0 code
    for ext in gif mkv mp4 webm; do
        rm -f "$work/fifo.$ext"
        mkfifo "$work/fifo.$ext"
        n=$((n + 1))
        timeout -s KILL 5 env VGA_DISPLAY=none VGA_KEYS=50:x VGA_RECORD="$work/fifo.$ext" \
            "$bin/fire2x2" >/dev/null 2>"$work/err"
        code=$?
        [ "$code" -eq 78 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && [ -p "$work/fifo.$ext" ] && ok=$((ok + 1))
    done
    row "a GIF or video recording into a FIFO with no reader" "$n" \
        "exit 78 with one line, within 5 s, the FIFO left as it was: $ok of $n ($(head -c 100 "$work/err"))"
}

# A recording onto a full disk: exit 78, one line, every file left whole.
full_disk_trial() {
    local stopped=0 whole=0 i code lines files valid
    mkdir -p "$work/full"
    if ! mount -t tmpfs -o size=192k tmpfs "$work/full" 2>/dev/null; then
        row "a PNG recording onto a full disk" 0 "not tried: mounting a tmpfs needs root"
        return
    fi
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/full/rec"
        VGA_DISPLAY=none VGA_RECORD="$work/full/rec/" VGA_KEYS=5000:x "$bin/fire2x1" \
            >/dev/null 2>"$work/err"
        code=$?
        lines=$(wc -l <"$work/err")
        read -r files valid < <(pngs_valid "$work/full/rec")
        [ "$code" -eq 78 ] && [ "$lines" -eq 1 ] && stopped=$((stopped + 1))
        [ "$files" -eq "$valid" ] && whole=$((whole + 1))
    done
    row "a PNG recording onto a full disk (192 kB tmpfs), unpaced \`fire2x1\`" "$runs" \
        "exit 78 with one line: $stopped of $runs; every file left a whole PNG: $whole of $runs"
    ln -sf /dev/full "$work/full.gif"
    ok=0
    for ((i = 0; i < runs; i++)); do
        VGA_DISPLAY=none VGA_RECORD="$work/full.gif" VGA_KEYS=50:x "$bin/fire2x1" >/dev/null 2>"$work/err"
        code=$?
        [ "$code" -eq 78 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && ok=$((ok + 1))
    done
    row "a GIF recording into \`/dev/full\` (a device: refused before it starts)" "$runs" \
        "exit 78 with one line: $ok of $runs ($(head -c 100 "$work/err"))"
}

# The X server killed under a window: the program must end, with a code.
display_gone_trial() { # signal for the X server
    local sig=$1 running=0 i display code pid xpid
    local -A codes=()
    command -v Xvfb >/dev/null || { row "the X server killed under a window" 0 "not tried: no Xvfb"; return; }
    for ((i = 0; i < runs; i++)); do
        display=":$((400 + RANDOM % 200))"
        Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        xpid=$!
        sleep 0.5
        DISPLAY=$display VGA_DISPLAY=window "$bin/fire2x2" >/dev/null 2>&1 &
        pid=$!
        sleep 1
        kill "-$sig" "$xpid"
        wait "$xpid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid"
            wait "$pid" 2>/dev/null
            running=$((running + 1))
        else
            wait "$pid"
            code=$?
            codes[$code]=$((${codes[$code]:-0} + 1))
        fi
    done
    local ended="" c
    for c in "${!codes[@]}"; do ended="$ended exit $c: ${codes[$c]};"; done
    row "the X server (Xvfb) killed with SIG$sig one second into a windowed \`fire2x2\`" "$runs" \
        "ended within 5 s:${ended:- none;} still running after 5 s: $running"
}

# An X server that takes the connection and never answers: a signal must
# still end the windowed run, and a recording with no picture leave nothing.
unanswered_trial() { # signal expected-code
    local sig=$1 want=$2 ok=0 clean=0 i pid stub
    local stub_bin="$build/tests/bin/x_server_stub"
    [ -x "$stub_bin" ] || { row "an X server that never answers" 0 "not tried: no $stub_bin"; return; }
    "$stub_bin" silent >"$work/stub" 2>/dev/null &
    stub=$!
    for _ in $(seq 100); do [ -s "$work/stub" ] && break; sleep 0.05; done
    for ((i = 0; i < runs; i++)); do
        rm -f "$work"/never*
        local taken
        taken=$(grep -c accepted "$work/stub")
        DISPLAY=":$(head -n1 "$work/stub")" VGA_DISPLAY=window VGA_RECORD="$work/never.gif" \
            "$bin/fire2x2" </dev/null >/dev/null 2>"$work/err" &
        pid=$!
        for _ in $(seq 100); do [ "$(grep -c accepted "$work/stub")" -gt "$taken" ] && break; sleep 0.05; done
        kill "-$sig" "$pid"
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid"
            wait "$pid" 2>/dev/null
        else
            wait "$pid"
            [ $? -eq "$want" ] && [ "$(wc -l <"$work/err")" -eq 1 ] && ok=$((ok + 1))
        fi
        [ -z "$(ls "$work"/never* 2>/dev/null)" ] && clean=$((clean + 1))
    done
    kill "$stub"
    wait "$stub" 2>/dev/null
    row "SIG$sig to a windowed \`fire2x2\` recording a GIF, its X server taking the connection and never answering" "$runs" \
        "exit $want with one line within 5 s: $ok of $runs; nothing left of the GIF: $clean of $runs"
}

# A hundred paced programs at once, 5 s each.
load_trial() {
    local i ok=0 start end pids=()
    start=$(date +%s.%N)
    for ((i = 0; i < 100; i++)); do
        VGA_DISPLAY=none VGA_PACE=real VGA_KEYS=350:x "$bin/fire2x2" &
        pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" && ok=$((ok + 1)); done
    end=$(date +%s.%N)
    row "100 paced \`fire2x2\` at once, 350 retraces (4.99 s) each" 1 \
        "exit 0: $ok of 100, all done in $(printf '%.2f' "$(echo "$end - $start" | bc)") s"
}

# A terminal that stops reading for good (blocks, sixel, kitty), then a key,
# SIGTERM, or a key and SIGTERM while the program waits for the terminal on
# its way out: it must end within about a second, with its code, the
# terminal's settings restored.
stalled_terminal_trial() {
    local tool="$build/bench/bin/stalled_terminal" n=0 ok=0 slowest=0 way seconds how code restored want
    cmake --build "$build" --target stalled_terminal >/dev/null 2>&1
    [ -x "$tool" ] || { row "a terminal that stops reading" 0 "not tried: build the stalled_terminal target"; return; }
    for ((i = 0; i < runs; i++)); do
        for way in "none key" "sixel key" "kitty 15" "sixel key 15"; do
            n=$((n + 1))
            read -r seconds how code restored < <("$tool" "$bin/fire2x2" $way)
            want=143
            [ "$way" = "none key" ] || [ "$way" = "sixel key" ] && want=0
            [ "$how" = exit ] && [ "$code" = "$want" ] && [ "$restored" = restored ] &&
                awk -v s="$seconds" 'BEGIN { exit !(s < 1.5) }' && ok=$((ok + 1))
            slowest=$(awk -v a="$slowest" -v b="$seconds" 'BEGIN { print (b > a ? b : a) }')
        done
    done
    row "a terminal that stops reading once \`fire2x2\` draws (blocks, sixel, kitty), then a key, SIGTERM, or both" \
        "$n" "ended by itself within 1.5 s with its code (0, 143), settings restored: $ok of $n; slowest $slowest s"
}

# Settings a hostile environment might hold: one short visible line, exit 78.
settings_trial() {
    local ok=0 n=0 value var err code
    for value in $'\e]0;x\a' $'a\nb' "$(head -c 130000 /dev/zero | tr '\0' x)"; do
        for var in VGA_DISPLAY VGA_TERMINAL VGA_PACE VGA_KEYS VGA_CLOCK VGA_RECORD; do
            n=$((n + 1))
            err=$(env "$var=5:$value" "$bin/fire2x2" 2>&1 >/dev/null)
            code=$?
            [ "$code" -eq 78 ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] &&
                [ "${#err}" -le 400 ] && ! printf '%s' "$err" | LC_ALL=C grep -q '[[:cntrl:]]' &&
                ok=$((ok + 1))
        done
    done
    row "a setting holding ESC/BEL, a newline, or 130 kB" "$n" \
        "exit 78 with one visible line of at most 400 bytes: $ok of $n"
}

# The libretro core's program started afresh again and again, by a reset
# and by a change of program in turn, 20 frames a run, recording a video:
# each run its own whole file, none replaced, memory flat once warm.
core_restart_trial() {
    local restarts=$((runs * 25)) folder="$work/core" tool="$build/bench/bin/core_restarts"
    local first warm last files=0 whole=0 kept=no f
    [ -x "$tool" ] || { row "the libretro core restarted while recording" 0 "not tried: no $tool"; return; }
    mkdir -p "$folder"
    printf keep >"$folder/session-7.mkv"
    tool=$(realpath "$tool")
    local core
    core=$(realpath "$bin/mode13_libretro.so")
    read -r first warm last < <(cd "$folder" && VGA_RECORD=session.mkv "$tool" "$core" \
        "$restarts" 2>/dev/null)
    for f in "$folder"/session*.mkv; do
        [ "$f" = "$folder/session-7.mkv" ] && continue
        files=$((files + 1))
        [ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
            stream=nb_read_frames -of csv=p=0 "$f")" = 20 ] && whole=$((whole + 1))
    done
    [ "$(cat "$folder/session-7.mkv")" = keep ] && kept=yes
    row "the libretro core's program restarted (a reset and a change of program in turn, 20 frames each) recording \`session.mkv\`" \
        "$restarts" "a file of its own for each of the $((restarts + 1)) runs: $files, each 20 frames (\`ffprobe\`): $whole; a \`session-7.mkv\` there before kept: $kept; resident memory $((first / 1024)) MB after the first run, $((warm / 1024)) MB after $((restarts / 10)) restarts, $((last / 1024)) MB after the last"
}

echo "| what | runs | result |"
echo "|---|---|---|"
signal_trial INT 255
signal_trial TERM 143
signal_trial HUP 129
kill_trial
recording_kill_trial
refused_trial
fifo_trial
full_disk_trial
display_gone_trial TERM
display_gone_trial KILL
unanswered_trial TERM 143
unanswered_trial HUP 129
load_trial
stalled_terminal_trial
settings_trial
core_restart_trial
node "$(dirname "$0")/stalled_clients.mjs" 20 300
