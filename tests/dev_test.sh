#!/usr/bin/env bash
# mode13 dev on a virtual X server, with the kit installed alone into a
# scratch prefix and a project of mode13 new whose effect fills the screen
# with one colour:
#   dev_test.sh SOURCE_DIR BUILD_DIR reload   a save shows the new colour in the same window
#                                             (same id and size), saved in place or by rename
#   dev_test.sh SOURCE_DIR BUILD_DIR broken   a failed build keeps the old picture, shows the
#                                             notice and prints the compiler's output; a fixed
#                                             save resumes
#   dev_test.sh SOURCE_DIR BUILD_DIR crash    an effect that aborts, or exits, leaves the window
#                                             with a notice of how and at which frame; the next
#                                             save starts it again
#   dev_test.sh SOURCE_DIR BUILD_DIR ending   ending the session, also in the middle of a build,
#                                             leaves no process of its process groups
#   dev_test.sh SOURCE_DIR BUILD_DIR fullscreen  under a window manager: Alt+Enter's fullscreen
#                                             stays through a reload; Pause reaches the effect
#                                             and the title says so
set -euo pipefail
source_dir=$1
build_dir=$2
case_name=$3
for tool in Xvfb xdotool xwininfo xwd convert openbox; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
server= session= manager=
cleanup() {
    [ "$BASHPID" = $$ ] || return 0 # a copy of this shell, killed before it ran a program
    [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -z "${server:-}" ] || stop_virtual_x
    rm -rf "$work"
}
trap cleanup EXIT
. "$source_dir/tests/support/dev_session.sh"
new_solid_project

. "$source_dir/tests/support/virtual_x.sh"
. "$source_dir/tests/support/window_manager.sh"
start_virtual_x "$work"

# The project's effect: one colour, palette entry 1.
write_effect() { # R G B [EXTRA STATEMENT]: written in place, or into $out
    cat >"${out:-$effect}" <<EOF
#include "console.h"
#include "direct_mode.h"
#include "vga.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace solid {
namespace {
int frames = 0;
void setup() {
    const std::array<std::uint8_t, 3> colour{$1, $2, $3};
    pc::dac_write_block(1, 1, colour);
}
void step() {
    pc::wait_retrace();
    std::fill(pc::framebuffer.begin(), pc::framebuffer.end(), std::uint8_t{1});
    ++frames;
    ${4:-}
}
} // namespace
extern const runner::Effect solid{setup, step};
} // namespace solid
EOF
}
save_by_rename() { # as many editors do: a new file moved over the old
    out="$work/solid.new" write_effect "$@"
    mv "$work/solid.new" "$effect"
}

# Fullscreen is the window manager's to give, as on a desktop.
if [ "$case_name" = fullscreen ]; then
    start_window_manager "$work" || fail "openbox never ran scrot for Print: $(cat "$work/wm.log")"
fi

write_effect 63 0 0
# Nearest scaling: every window pixel is one of the picture's.
setsid env VGA_SCALE=nearest mode13 dev "$project" >"$work/log" 2>&1 </dev/null &
session=$!
wait_for_window '^solid - mode13 dev$' "$build_patience"
[ -n "$window" ] || fail "no window appeared"

size() { xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\): *//p' | tr '\n' x; }
# Waits for a build step of the session's (a sleep) to run.
build_step_runs() { pgrep -s "$session" -x sleep >/dev/null; }
# The notice band at the foot of the window, from row 688: the effect's
# colour gone, its letters in the brightest colour of the palette (white,
# from power-on), its band in the darkest (black).
notice_top=688
red=FF0000 green=00FF00 blue=0000FF

wait_centre $red || fail "the first build's picture never came (centre $(centre))"
first_size=$(size)
same_window() {
    xwininfo -id "$window" >/dev/null 2>&1 || fail "the window $window is gone"
    [ "$(xdotool search --name '^solid - mode13 dev$' | wc -l)" -eq 1 ] || fail "another window opened"
    [ "$(size)" = "$first_size" ] || fail "the window's size changed: $first_size, now $(size)"
}

case "$case_name" in
reload)
    write_effect 0 63 0
    wait_centre $green || fail "a save in place did not show (centre $(centre))"
    same_window
    save_by_rename 0 0 63
    wait_centre $blue || fail "a save by rename did not show (centre $(centre))"
    same_window
    wait_log "solid on screen .* s after the save" || fail "no line on the reload"
    # A save while a build runs gets a build of its own after it: here each
    # build ends with a step, after the effect is compiled, that says it has
    # begun and lasts until the test has saved (a minute at most).
    cat >"$work/step.sh" <<EOF
touch '$work/step-began'
i=0
while [ ! -e '$work/saved' ] && [ \$i -lt 1200 ]; do sleep 0.05; i=\$((i + 1)); done
EOF
    echo "add_custom_command(TARGET solid POST_BUILD COMMAND sh $work/step.sh)" >>"$project/CMakeLists.txt"
    wait_until "$build_patience" test -e "$work/step-began" || fail "the build of the saved CMakeLists.txt never began"
    write_effect 0 63 0
    touch "$work/saved"
    wait_centre $green || fail "a save during a build did not show (centre $(centre))"
    same_window
    ;;
broken)
    cp "$effect" "$work/good.cpp"
    echo "this is not C++;" >>"$effect"
    wait_log "the build failed" || fail "no word of the failed build"
    grep -q "error" "$work/log" || fail "the compiler's output was not shown"
    wait_until "$patience" notice_shown $notice_top || fail "no notice over the picture: $(tr '\n' ' ' <"$work/band")"
    [ "$(centre)" = $red ] || fail "the old picture went (centre $(centre))"
    same_window
    write_effect 0 63 0
    wait_centre $green || fail "a fixed save did not show (centre $(centre))"
    notice_gone() { ! notice_shown $notice_top; }
    wait_until "$patience" notice_gone || fail "the notice stayed after a good build"
    same_window
    ;;
crash)
    write_effect 0 63 0 'if (frames == 40) std::abort();'
    wait_log "solid killed by SIGABRT at frame 39" || fail "no word of the abort at frame 39"
    wait_until "$patience" notice_shown $notice_top || fail "no notice over the last picture: $(tr '\n' ' ' <"$work/band")"
    [ "$(centre)" = $green ] || fail "the last picture went (centre $(centre))"
    same_window
    save_by_rename 0 0 63 'if (frames == 20) pc::end_program(3);'
    # end_program shows the picture drawn last; the abort could not.
    wait_log "solid exited with code 3 at frame 20" || fail "no word of the exit at frame 20"
    [ "$(centre)" = $blue ] || fail "the restarted effect's picture did not show (centre $(centre))"
    write_effect 63 0 0
    wait_centre $red || fail "the save after the exit did not start it again"
    same_window
    ;;
ending)
    # The session's processes: the dev session, the effect, and a build that
    # takes its time (a step of a minute, added to the project).
    echo 'add_custom_target(slow_step ALL COMMAND sleep 60)' >>"$project/CMakeLists.txt"
    wait_until "$build_patience" build_step_runs || fail "the build of the saved CMakeLists.txt never began"
    groups=$(ps -o pgid= -s "$session" | sort -u | tr '\n' ' ') || true
    [ "$(wc -w <<<"$groups")" -ge 3 ] || fail "expected the dev session, the effect and the build in groups of their own: $groups"
    kill -TERM "$session"
    status=0
    wait "$session" || status=$?
    [ "$status" -eq 143 ] || fail "the session ended with $status, expected 143"
    # Nothing left once the session is gone (a moment for the kernel to end
    # what was killed, well inside the minute the build step alone would last).
    nothing_left() {
        left=$(ps -o pid=,pgid=,args= -s "$session" || true
            for g in $groups; do ps -o pid=,pgid=,args= -g "$g" || true; done)
        [ -z "$left" ]
    }
    wait_until 30 nothing_left || fail "processes left behind: $left"
    session=
    xdotool search --name '^solid - mode13 dev$' >/dev/null && fail "the window stayed"
    ;;
fullscreen)
    size_is() { [ "$(size)" = "$1" ]; }
    wait_size() { wait_until "$patience" size_is "$1"; }
    xdotool key --window "$window" alt+Return
    wait_size 1280x1024x || fail "Alt+Enter did not make the window fullscreen: $(size)"
    first_size=$(size)
    write_effect 0 63 0
    wait_centre $green || fail "a save did not show in fullscreen (centre $(centre))"
    same_window
    xdotool key --window "$window" Pause
    title_says_paused() { xdotool getwindowname "$window" | grep -q '(paused)'; }
    wait_until "$patience" title_says_paused || fail "Pause did not reach the effect"
    # A reload starts the new effect unpaused.
    write_effect 0 0 63
    wait_centre $blue || fail "a save did not show after Pause (centre $(centre))"
    [ "$(xdotool getwindowname "$window")" = "solid - mode13 dev" ] ||
        fail "the title after the reload: $(xdotool getwindowname "$window")"
    same_window
    ;;
*)
    echo "no case $case_name" >&2
    exit 2
    ;;
esac
echo "dev $case_name: passed"
