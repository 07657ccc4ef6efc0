#!/usr/bin/env bash
# mode13 dev used hard, on a virtual X server, with the kit installed alone
# into a scratch prefix and a project of mode13 new whose effect fills the
# screen with one colour and notes each of its starts:
#   dev_session_test.sh SOURCE_DIR BUILD_DIR CASE
#   stale       a save while the compiler holds the object of the former content, and
#               100 saves in 2 s: the window ends on the last save, and says it built again
#   superseded  a save during a build: the effect of the build it supersedes never starts
#   header      a save of a header alone rebuilds and reloads
#   last_good   a failed build leaves the running effect running
#   killed      kill -9 of the dev session in the middle of a build, and while an effect with
#               children of its own runs: nothing of theirs is left
#   lock        a second session on the project is refused in one line; the first goes on
#   shrink      an effect that shrinks the shared screen cannot end the dev session
#   memory      an effect that leaks ends "out of memory at frame N" within its limit
#   notices     a failed first build shows a notice that reads and its first error; a hung
#               effect is "not responding"; Ctrl+F5 and Ctrl+Shift+F5 save into the project
#               folder; Ctrl+R starts the effect again (under a window manager)
#   watch       a folder made inside a subfolder is watched; the project folder removed
#               and made again is watched and built again
#   destroyed   under a window manager, the window destroyed by another client ends the
#               session with 0, as closing it does; SIGINT and SIGHUP end it with 128 + N
# Every wait is for a condition, with a deadline; nothing is left running.
set -euo pipefail
source_dir=$1
build_dir=$2
case_name=$3
for tool in Xvfb xdotool xwininfo xwd convert openbox ffprobe pngcheck; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
server= session= manager= sessions=()
# The processes a case saw (by id): none may outlive it.
watched_pids=()
cleanup() {
    [ "$BASHPID" = $$ ] || return 0 # a copy of this shell, killed before it ran a program
    local s
    for s in $session "${sessions[@]}"; do kill -KILL -- "-$s" 2>/dev/null || true; done
    for s in "${watched_pids[@]}"; do kill -KILL "$s" 2>/dev/null || true; done
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -z "$server" ] || stop_virtual_x
    rm -rf "$work"
}
trap cleanup EXIT
. "$source_dir/tests/support/dev_session.sh"
# Every wait, as long as a build may take.
patience=$build_patience

new_solid_project
export VGA_CAPTURE=mkv

. "$source_dir/tests/support/virtual_x.sh"
start_virtual_x "$work"

marks="$work/marks"
# The effect, on standard output: VERSION R G B [STATEMENTS IN STEP] [STATEMENTS IN SET-UP].
# Its colour is palette entry 1; each start adds "VERSION PID" to $marks.
effect_source() {
    cat <<EOF
#include "console.h"
#include "direct_mode.h"
#include "vga.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>
${includes:-}

namespace solid {
namespace {
int frames = 0;
void setup() {
    const std::array<std::uint8_t, 3> colour{$2, $3, $4};
    pc::dac_write_block(1, 1, colour);
    if (std::FILE* f = std::fopen("$marks", "a")) {
        std::fprintf(f, "%s %d\n", "$1", static_cast<int>(getpid()));
        std::fclose(f);
    }
    ${6:-}
}
void step() {
    pc::wait_retrace();
    std::fill(pc::framebuffer.begin(), pc::framebuffer.end(), std::uint8_t{1});
    ++frames;
    ${5:-}
}
} // namespace
extern const runner::Effect solid{setup, step};
} // namespace solid
EOF
}
save() { effect_source "$@" >"$effect"; }

with_manager() { # fullscreen, hotkeys and closing are the window manager's, as on a desktop
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    manager=$!
    wait_until 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window' ||
        fail "openbox never ran"
}
# Starts a session on the project, its output in $work/log (or $1).
start_session() {
    : >"${1:-$work/log}"
    setsid env VGA_SCALE=nearest mode13 dev "$project" >"${1:-$work/log}" 2>&1 </dev/null &
    session=$!
}
find_window() {
    wait_for_window '^solid - mode13 dev$' "$patience"
    [ -n "$window" ] || fail "no window appeared"
}
count_log() { grep -c -- "$1" "$work/log" || true; }
# Whether any build runs in the session (cmake, the build tool, a compiler).
building() { pgrep -s "$session" -x '(cmake|ninja|make|c\+\+|g\+\+|cc1plus|sleep|late.sh)' >/dev/null; }
idle() { ! building; }
# The process ids of every start of VERSION so far.
starts() { sed -n "s/^$1 //p" "$marks" 2>/dev/null; }
started() { [ -n "$(starts "$1")" ]; }
alive() { kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" | cut -c1)" != Z ]; }
none_alive() { local p; for p; do ! alive "$p" || return 1; done; }
# Ends the session with SIGNAL and checks its code and that nothing is left.
end_session() {
    local signal=$1 expected=$2 groups status=0
    groups=$(ps -o pgid= -s "$session" | sort -u | tr '\n' ' ') || true
    kill "-$signal" "$session"
    wait "$session" || status=$?
    [ "$status" -eq "$expected" ] || fail "the session ended with $status after SIG$signal, expected $expected"
    session_gone "$session" $groups
    session=
}
session_empty() {
    local s=$1 g
    shift
    [ -z "$(ps -o pid= -s "$s")" ] || return 1
    for g; do [ -z "$(ps -o pid= -g "$g")" ] || return 1; done
}
session_gone() {
    wait_until 30 session_empty "$@" ||
        fail "processes left behind: $(ps -o pid=,pgid=,args= -s "$1")"
}
red=FF0000 green=00FF00 blue=0000FF yellow=FFFF00

case "$case_name" in
notices | destroyed) with_manager ;;
esac

if [ "$case_name" = notices ]; then
    # The first build fails: there is no palette yet.
    echo "int broken = ;" >"$effect"
else
    save v1 63 0 0
fi
if [ "$case_name" = stale ]; then
    # A compiler that writes its object late: after it has read the source,
    # it holds the object until the test has saved again (at most 30 s).
    cat >"$work/late.sh" <<EOF
#!/bin/sh
"\$@" || exit \$?
if [ -e "$work/hold" ]; then
    : >"$work/held"
    i=0
    while [ ! -e "$work/go" ] && [ \$i -lt 600 ]; do sleep 0.05; i=\$((i + 1)); done
    rm -f "$work/hold" "$work/go" "$work/held"
    previous=
    for word; do [ "\$previous" = -o ] && touch "\$word"; previous=\$word; done
fi
EOF
    chmod +x "$work/late.sh"
    echo "set_target_properties(solid PROPERTIES CXX_COMPILER_LAUNCHER $work/late.sh)" \
        >>"$project/CMakeLists.txt"
fi
start_session
find_window

case "$case_name" in
stale)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    # Saved while the compiler holds the object of the save before.
    : >"$work/hold"
    save v2 0 63 0
    wait_until "$patience" test -e "$work/held" || fail "the build of the first save never compiled"
    save v3 0 0 63
    : >"$work/go"
    wait_centre $blue || fail "the window did not end on the last save (centre $(centre))"
    wait_log "a source changed while solid was built: building it again" ||
        fail "nothing said that the build was done again"
    # 100 saves in 2 s: the last is yellow.
    for i in $(seq 100); do
        save "storm$i" $((i % 60)) 0 $((i % 50))
        sleep 0.02
    done
    save storm-last 63 63 0
    wait_centre $yellow || fail "100 saves did not end on the last (centre $(centre))"
    wait_until "$patience" idle || fail "the builds never ended"
    centre_is $yellow || fail "after the last build the window shows $(centre), not the last save"
    last=$(tail -n1 "$marks" | cut -d' ' -f1)
    [ "$last" = storm-last ] || fail "the effect running is $last, not the last save's"
    ;;
superseded)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    # Each build ends with a second's step, after the effect is made.
    echo 'add_custom_command(TARGET solid POST_BUILD COMMAND sleep 1)' >>"$project/CMakeLists.txt"
    wait_until "$patience" building || fail "the build of the saved CMakeLists.txt never began"
    wait_until "$patience" idle || fail "that build never ended"
    save v2 0 63 0
    wait_until "$patience" building || fail "the build of v2 never began"
    save v3 0 0 63
    wait_centre $blue || fail "the save during a build did not show (centre $(centre))"
    wait_until "$patience" idle || fail "the builds never ended"
    [ -z "$(starts v2)" ] || fail "the superseded build's effect started: $(tr '\n' ' ' <"$marks")"
    [ "$(starts v3 | wc -l)" -eq 1 ] || fail "v3 started $(starts v3 | wc -l) times"
    ;;
header)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    echo '#define SOLID_GREEN 0' >"$project/colour.h"
    includes='#include "colour.h"' save v2 0 SOLID_GREEN 63
    wait_centre $blue || fail "the save with the header did not show (centre $(centre))"
    wait_until "$patience" idle || fail "the build never ended"
    echo '#define SOLID_GREEN 63' >"$project/colour.h"
    wait_centre 00FFFF || fail "a save of the header alone did not show (centre $(centre))"
    ;;
last_good)
    wait_until "$patience" started v1 || fail "the effect never started"
    pid=$(starts v1)
    echo "this is not C++;" >>"$effect"
    wait_log "the build failed" || fail "no word of the failed build"
    wait_until 30 notice_shown || fail "no notice over the picture: $(tr '\n' ' ' <"$work/band")"
    alive "$pid" || fail "the failed build stopped the effect that ran"
    in_log "solid exited\|solid killed" && fail "the effect ended at a failed build"
    centre_is $red || fail "the old picture went (centre $(centre))"
    ;;
killed)
    wait_until "$patience" started v1 || fail "the effect never started"
    watched_pids+=($(starts v1))
    # In the middle of a build: a step of a minute, which the build tool
    # runs in a process group of its own, as it does the compilers.
    echo 'add_custom_target(slow_step ALL COMMAND sleep 60)' >>"$project/CMakeLists.txt"
    wait_until "$patience" pgrep -s "$session" -x sleep >/dev/null ||
        fail "the build of the saved CMakeLists.txt never began"
    watched_pids+=($(pgrep -s "$session"))
    kill -KILL "$session"
    wait "$session" || true
    wait_until 30 none_alive "${watched_pids[@]}" ||
        fail "kill -9 in a build left: $(ps -o pid=,pgid=,args= -p "$(tr ' ' , <<<"${watched_pids[*]}")")"
    # An effect with children: one in its group, one in a session of its
    # own, each a process that would wait for ever.
    sed -i '/slow_step/d' "$project/CMakeLists.txt"
    save v2 0 63 0 '' 'if (fork() == 0) { execlp("sleep", "sleep", "600", nullptr); _exit(1); }
    if (fork() == 0) { setsid(); execlp("sleep", "sleep", "601", nullptr); _exit(1); }'
    : >"$marks"
    start_session "$work/log2"
    wait_until "$patience" started v2 || fail "the effect with children never started"
    wait_until 30 sh -c "[ \$(pgrep -P $(starts v2) -x sleep | wc -l) -eq 2 ]" ||
        fail "the effect's children never started"
    watched_pids=($(starts v2) $(pgrep -P "$(starts v2)" -x sleep) $(pgrep -s "$session"))
    kill -KILL "$session"
    wait "$session" || true
    session=
    wait_until 30 none_alive "${watched_pids[@]}" ||
        fail "kill -9 of the dev session left: $(ps -o pid=,pgid=,sid=,args= -p "$(tr ' ' , <<<"${watched_pids[*]}")")"
    ;;
lock)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    status=0
    timeout "$patience" mode13 dev "$project" >"$work/second" 2>&1 </dev/null || status=$?
    [ "$status" -eq 2 ] || fail "the second session ended with $status, expected 2: $(cat "$work/second")"
    [ "$(wc -l <"$work/second")" -eq 1 ] || fail "the refusal is not one line: $(cat "$work/second")"
    grep -q "another session runs on $project (process $session)" "$work/second" ||
        fail "the refusal says: $(cat "$work/second")"
    save v2 0 63 0
    wait_centre $green || fail "the first session stopped reloading (centre $(centre))"
    # Two started at once on a project never built: one runs, one is refused.
    end_session TERM 143
    rm -rf "$project/build"
    start_session "$work/log-a"
    a=$session
    start_session "$work/log-b"
    b=$session
    sessions=("$a" "$b")
    refused() { in_log "another session runs on" "$work/log-a" || in_log "another session runs on" "$work/log-b"; }
    wait_until "$patience" refused || fail "neither of two sessions started at once was refused"
    # The one refused ends with 2; the other runs on.
    if in_log "another session runs on" "$work/log-a"; then refused_one=$a session=$b; else refused_one=$b session=$a; fi
    status=0
    wait "$refused_one" || status=$?
    [ "$status" -eq 2 ] || fail "the refused session ended with $status, expected 2"
    find_window
    wait_centre $green || fail "the session that runs shows nothing (centre $(centre))"
    for log in "$work/log-a" "$work/log-b"; do
        grep -q "Text file busy\|Permission denied\|exited with code 127" "$log" &&
            fail "the two sessions raced: $(cat "$log")"
    done
    sessions=()
    ;;
shrink)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    save v2 0 63 0 'if (frames == 10) {
        const int fd = std::atoi(std::getenv("MODE13_DEV_SCREEN"));
        const int result = ftruncate(fd, 0);
        if (std::FILE* f = std::fopen("'"$work/shrunk"'", "w")) { std::fprintf(f, "%d\n", result); std::fclose(f); }
    }'
    wait_until "$patience" test -s "$work/shrunk" || fail "the effect never tried to shrink the screen"
    alive "$session" || fail "the dev session ended when the effect shrank the screen"
    save v3 0 0 63
    wait_centre $blue || fail "the dev session did not go on after the effect shrank the screen (centre $(centre))"
    ;;
memory)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    # 16 MiB a frame, each page written: the 1 GiB limit is reached by frame 64.
    leak='static std::vector<char*> kept;
    char* block = new char[16 << 20];
    std::memset(block, frames, 16 << 20);
    kept.push_back(block);'
    includes='#include <cstring>' save v2 0 63 0 "$leak"
    wait_log "solid out of memory at frame [0-9]" || fail "no word of the effect running out of memory"
    frame=$(sed -n 's/.*solid out of memory at frame \([0-9]*\).*/\1/p' "$work/log" | head -n1)
    [ "$frame" -le 64 ] || fail "out of memory at frame $frame: past the 1 GiB limit"
    wait_until 30 notice_shown || fail "no notice of it over the picture"
    save v3 0 0 63
    wait_centre $blue || fail "the next save did not start it again (centre $(centre))"
    # VGA_DEV_MEMORY moves the limit: 256 MiB is reached by frame 16.
    end_session TERM 143
    includes='#include <cstring>' save v4 0 63 0 "$leak"
    VGA_DEV_MEMORY=256 start_session "$work/log-256"
    wait_log "solid out of memory at frame [0-9]" "$work/log-256" ||
        fail "VGA_DEV_MEMORY=256: no word of the effect running out of memory"
    frame=$(sed -n 's/.*solid out of memory at frame \([0-9]*\).*/\1/p' "$work/log-256" | head -n1)
    [ "$frame" -le 16 ] || fail "VGA_DEV_MEMORY=256: out of memory at frame $frame, past the limit"
    ;;
notices)
    wait_log "the build failed" || fail "no word of the failed first build"
    wait_log "on screen: solid.cpp:1: expected primary-expression before ';' token" ||
        fail "the first error was not put on screen as file:line: message"
    wait_until 30 notice_shown || fail "the notice of the first build cannot be read: $(tr '\n' ' ' <"$work/band")"
    # A hung effect: it stops waiting for the retrace at frame 30.
    save v1 63 0 0 'if (frames == 30) { volatile bool forever = true; while (forever) {} }'
    wait_log "solid is not responding" || fail "the hung effect was not said to hang"
    wait_until 30 notice_shown || fail "no notice over the hung effect"
    save v2 0 63 0
    wait_centre $green || fail "the save after the hang did not show (centre $(centre))"
    # Ctrl+F5 and Ctrl+Shift+F5: into the project folder, never the build's.
    xdotool key --window "$window" ctrl+F5
    shot() { compgen -G "$project/solid-*.png" >/dev/null; }
    wait_until 30 shot || fail "Ctrl+F5 saved nothing into the project folder: $(ls "$project" "$project/build")"
    pngcheck -q "$project"/solid-*.png >/dev/null || fail "the screenshot is not a PNG"
    xdotool key --window "$window" ctrl+shift+F5
    wait_log "capture: started $project/solid-" ||
        fail "Ctrl+Shift+F5 started no capture in the project folder"
    xdotool key --window "$window" ctrl+shift+F5
    wait_log "capture: saved" || fail "the capture was not saved"
    capture=$(ls "$project"/solid-*.mkv | head -n1)
    ffprobe -v error "$capture" || fail "ffprobe cannot read the capture $capture"
    ! compgen -G "$project/build/solid-*" >/dev/null || fail "a screenshot or capture went into build/"
    # Ctrl+R: from power-on again, without a save, under the window manager's keys.
    before=$(starts v2 | wc -l)
    xdotool key --window "$window" ctrl+r
    wait_until 30 sh -c "[ \$(sed -n 's/^v2 //p' '$marks' | wc -l) -gt $before ]" ||
        fail "Ctrl+R did not start the effect again"
    wait_log "restarting solid" || fail "nothing said the effect was started again"
    wait_centre $green || fail "the restarted effect did not show"
    ;;
watch)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    mkdir "$project/parts"
    mkdir "$project/parts/colours"
    wait_until 30 idle || true
    echo '#define SOLID_RED 0' >"$project/parts/colours/colour.h"
    includes='#include "parts/colours/colour.h"' save v2 SOLID_RED 0 63
    wait_centre $blue || fail "the save including the new header did not show (centre $(centre))"
    wait_until "$patience" idle || fail "the build never ended"
    echo '#define SOLID_RED 63' >"$project/parts/colours/colour.h"
    wait_centre FF00FF || fail "a header in a folder made in a subfolder is not watched (centre $(centre))"
    # The project folder removed, and made again with other content.
    wait_until "$patience" idle || fail "the build never ended"
    rm -rf "$work/copy"
    cp -r "$project" "$work/copy"
    rm -rf "$work/copy/build"
    rm -rf "$project"
    wait_log "is gone" || fail "nothing said the project folder went"
    effect_source v3 63 63 0 >"$work/copy/solid.cpp"
    mv "$work/copy" "$project"
    wait_log "is back" || fail "nothing said the project folder came back"
    wait_centre $yellow || fail "the project made again was not built (centre $(centre))"
    save v4 0 63 0
    wait_centre $green || fail "a save in the project made again did not show (centre $(centre))"
    ;;
destroyed)
    wait_centre $red || fail "the first build's picture never came (centre $(centre))"
    groups=$(ps -o pgid= -s "$session" | sort -u | tr '\n' ' ') || true
    xdotool windowclose "$window"
    status=0
    wait_until 30 sh -c "! kill -0 $session 2>/dev/null" || fail "still running 30 s after its window was destroyed"
    wait "$session" || status=$?
    [ "$status" -eq 0 ] || fail "window destroyed: exit code $status, expected 0"
    session_gone "$session" $groups
    for signal in INT:130 HUP:129 TERM:143; do
        start_session
        find_window
        wait_centre $red || fail "the picture of a new session never came"
        end_session "${signal%:*}" "${signal#*:}"
    done
    ;;
*)
    echo "no case $case_name" >&2
    exit 2
    ;;
esac
# Nothing left behind.
if [ -n "$session" ]; then end_session TERM 143; fi
for s in "${sessions[@]}"; do kill -TERM "$s" 2>/dev/null || true; done
for s in "${sessions[@]}"; do wait "$s" 2>/dev/null || true; session_gone "$s"; done
sessions=()
[ "${#watched_pids[@]}" -eq 0 ] || wait_until 30 none_alive "${watched_pids[@]}" || fail "processes left: ${watched_pids[*]}"
echo "dev $case_name: passed"
