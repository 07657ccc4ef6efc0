#!/usr/bin/env bash
# mode13 dev reads its window's settings as the programs do, through the one
# table of settings: VGA_SCALE=crt from the environment draws scanlines, the
# settings file's VGA_SCALE=integer leaves the bars of a whole multiple (and
# the environment wins over it), and a value every program refuses stops the
# session before a window opens, with the programs' line and exit code 78.
#   dev_settings_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
for tool in Xvfb xdotool xwd convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
server= session=
end_session() {
    [ -z "$session" ] || kill -KILL -- "-$session" 2>/dev/null || true
    [ -z "$session" ] || wait "$session" 2>/dev/null || true
    session=
}
cleanup() {
    [ "$BASHPID" = $$ ] || return 0 # a copy of this shell, killed before it ran a program
    end_session
    [ -z "$server" ] || stop_virtual_x
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    [ -s "$work/log" ] && sed 's/^/    the session said: /' "$work/log" | tail -n 10
    failures=$((failures + 1))
}
# until_within SECONDS COMMAND...: true once COMMAND is, false at the deadline.
until_within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

. "$source_dir/tests/support/kit.sh"
install_kit "$work" "$build_dir"
export PATH="$prefix/bin:$PATH"
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/mode13/settings"
mkdir -p "$XDG_CONFIG_HOME/mode13"
unset VGA_SCALE VGA_FULLSCREEN VGA_DISPLAY

. "$source_dir/tests/support/virtual_x.sh"
start_virtual_x "$work"

# An effect of one colour, palette entry 1 at full red, over every pixel.
(cd "$work" && mode13 new solid >/dev/null)
project="$work/solid"
cat >"$project/solid.cpp" <<'EOF'
#include "direct_mode.h"
#include "vga.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace solid {
namespace {
void setup() {
    const std::array<std::uint8_t, 3> red{63, 0, 0};
    pc::dac_write_block(1, 1, red);
}
void step() {
    pc::wait_retrace();
    std::fill(pc::framebuffer.begin(), pc::framebuffer.end(), std::uint8_t{1});
}
} // namespace
extern const runner::Effect solid{setup, step};
} // namespace solid
EOF

# Refused before a window opens: the line the programs print, and 78.
refused() { # WHAT EXPECTED-LINE ENV...
    local what=$1 line=$2 status=0
    shift 2
    env "$@" timeout 120 mode13 dev "$project" </dev/null >"$work/log" 2>&1 || status=$?
    [ "$status" -eq 78 ] || fail "$what: exit code $status, expected 78"
    [ "$(tail -n1 "$work/log")" = "$line" ] || fail "$what: the last line is '$(tail -n1 "$work/log")', expected '$line'"
    ! xdotool search --name '^solid - mode13 dev$' >/dev/null 2>&1 || fail "$what: a window opened"
}
refused "VGA_SCALE=smooth" "VGA_SCALE: 'smooth' is not one of sharp, integer, nearest, crt" VGA_SCALE=smooth
printf 'VGA_STATS=1\nVGA_SCALE=blurry\n' >"$settings"
refused "the settings file's VGA_SCALE=blurry" \
    "$settings:2: VGA_SCALE: 'blurry' is not one of sharp, integer, nearest, crt" VGA_SCALE=nearest
rm -f "$settings"

# A session until its picture is up; `window` is its window.
window=
start_session() { # ENV...
    setsid env "$@" mode13 dev "$project" </dev/null >"$work/log" 2>&1 &
    session=$!
    wait_for_window '^solid - mode13 dev$' 180 # after a build, on a busy machine
    [ -n "$window" ] || { fail "$*: no window appeared"; return 1; }
    until_within 60 centre_is_red || { fail "$*: the picture never came"; return 1; }
}
# The window's column X, rows FROM to TO, as the colours it holds, one a line.
column_colours() {
    xwd -id "$window" -silent 2>/dev/null |
        convert xwd:- -crop "1x$(($3 - $2))+$1+$2" -depth 8 -unique-colors txt:- 2>/dev/null |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}
pixel() { column_colours "$1" "$2" "$(($2 + 1))"; }
centre_is_red() { column_colours 480 300 420 | grep -qx FF0000; }

# crt: every picture row bright with darker screen rows between; sharp: one red.
start_session VGA_SCALE=crt && {
    colours=$(column_colours 480 100 600 | sort -u)
    [ "$(wc -l <<<"$colours")" -gt 1 ] && grep -qx FF0000 <<<"$colours" ||
        fail "VGA_SCALE=crt: the column holds $(echo $colours), not red rows with darker ones"
}
end_session
start_session && {
    colours=$(column_colours 480 100 600 | sort -u)
    [ "$colours" = FF0000 ] || fail "sharp: the column holds $(echo $colours), not red alone"
    [ "$(pixel 480 20)" = FF0000 ] || fail "sharp: the top of the window is $(pixel 480 20), not red"
}
end_session
# The settings file's integer: three times the picture, 600 of 720 rows,
# between black bars; the environment's nearest over it fills the window.
printf '# mine\n  VGA_SCALE=integer\r\n' >"$settings"
start_session && {
    [ "$(pixel 480 20)" = 000000 ] || fail "the settings file's integer: the top is $(pixel 480 20), not a black bar"
}
end_session
start_session VGA_SCALE=nearest && {
    [ "$(pixel 480 20)" = FF0000 ] || fail "VGA_SCALE=nearest over the file: the top is $(pixel 480 20), not red"
}
end_session

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "mode13 dev: crt, the settings file's value and a refused value, as the programs take them"
