#!/usr/bin/env bash
# What the README's Reliability table reports, tried again on this machine:
# signals during recorded runs, a full disk under a recording, the X server
# going away under a window, a hundred paced programs at once, hostile
# settings, the page server's memory under clients that stop reading. Prints one Markdown table row per trial. Needs a built tree,
# pngcheck and gifsicle; the full disk needs root (a small tmpfs), the
# window Xvfb.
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
    row "a GIF recording into \`/dev/full\`" "$runs" \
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

echo "| what | runs | result |"
echo "|---|---|---|"
signal_trial INT 255
signal_trial TERM 143
signal_trial HUP 129
kill_trial
full_disk_trial
display_gone_trial TERM
display_gone_trial KILL
load_trial
settings_trial
node "$(dirname "$0")/stalled_clients.mjs" 20 300
