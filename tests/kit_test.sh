#!/usr/bin/env bash
# The kit, installed alone into a scratch prefix, used as someone outside
# the repository would:
#   kit_test.sh SOURCE_DIR BUILD_DIR headers   each installed header compiles alone and
#                                              includes no header that is not installed
#   kit_test.sh SOURCE_DIR BUILD_DIR new       mode13 new: the project, and what it refuses
#   kit_test.sh SOURCE_DIR BUILD_DIR project   the project of mode13 new built out of tree with
#                                              plain CMake, run headless and recorded: the same
#                                              frames run to run; the window module found; the
#                                              same program through pkg-config; a GRAPHICS one
#   kit_test.sh SOURCE_DIR BUILD_DIR killed    its script killed outright in a configure or a
#                                              build: nothing it started is left running
set -euo pipefail
source_dir=$1
build_dir=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

. "$source_dir/tests/support/kit.sh"
install_kit "$work" "$build_dir"
include="$prefix/include/mode13"

# A project of mode13 new, configured against the scratch prefix and built.
new_project() { # NAME
    (cd "$work" && "$prefix/bin/mode13" new "$1" >/dev/null) || { fail "mode13 new $1"; return 1; }
    cmake -S "$work/$1" -B "$work/$1/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log"; fail "configuring $1"; return 1; }
    cmake --build "$work/$1/build" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log"; fail "building $1"; return 1; }
}

# Runs PROGRAM headless with the keys and clock given, recording its frames
# into FOLDER: record PROGRAM FOLDER KEYS CLOCK
record() {
    local status=0
    rm -rf "$2"
    env -u DISPLAY -u WAYLAND_DISPLAY VGA_DISPLAY=none VGA_KEYS="$3" VGA_CLOCK="$4" VGA_RECORD="$2/" \
        "$1" </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] || { fail "$1 with VGA_KEYS=$3 exited with $status: $(cat "$work/err")"; return 1; }
}

frames_equal() { diff -r "$1" "$2" >/dev/null; }

case "$case_name" in
headers)
    # The names of the PC's internal headers: the machine's boundary, the
    # back ends, the hosts and the recorders.
    internal=$(cd "$source_dir/platform" && ls pc/internal/*.h display/*.h host/*.h recording/*.h |
        xargs -n1 basename | sort -u)
    count=0
    for header in "$include"/*.h; do
        name=${header##*/}
        count=$((count + 1))
        grep -qxF "$name" <<<"$internal" && fail "$name, an internal header, is installed"
        if ! printf '#include "%s"\n' "$name" |
            g++ -std=c++20 -fsyntax-only -Wall -Wextra -I"$include" -x c++ - 2>"$work/err"; then
            fail "$name does not compile alone: $(head -n 3 "$work/err")"
            continue
        fi
        # Every header it reaches that is not the system's is an installed one.
        printf '#include "%s"\n' "$name" | g++ -std=c++20 -MM -I"$include" -x c++ - | tr -s ' \\' '\n' | grep '\.h$' |
            while read -r dep; do
                [ "$(dirname "$(readlink -f "$dep")")" = "$(readlink -f "$include")" ] ||
                    echo "$dep"
            done >"$work/outside"
        [ ! -s "$work/outside" ] || fail "$name includes $(tr '\n' ' ' <"$work/outside")"
    done
    # What an effect includes: the PC, its graphics library and the frames.
    for name in vga.h keyboard.h random.h console.h wrap16.h bgi.h direct_mode.h bgi_mode.h; do
        [ -f "$include/$name" ] || fail "$name is not installed"
    done
    [ "$count" -gt 0 ] || fail "no headers installed"
    ;;

new)
    cd "$work"
    new_ok() { "$prefix/bin/mode13" new "$@" >"$work/out" 2>"$work/err"; }
    new_ok tunnel || fail "mode13 new tunnel: $(cat "$work/err")"
    for f in CMakeLists.txt tunnel.cpp README.md; do [ -s "tunnel/$f" ] || fail "no tunnel/$f"; done
    grep -q 'mode13_add_program(tunnel tunnel.cpp)' tunnel/CMakeLists.txt ||
        fail "tunnel/CMakeLists.txt makes no program tunnel"
    grep -q 'extern const runner::Effect tunnel' tunnel/tunnel.cpp || fail "tunnel.cpp defines no effect"
    [ "$(grep -cv '^$' tunnel/CMakeLists.txt)" -le 4 ] || fail "CMakeLists.txt is more than 4 lines"
    # Its README shows the way to every surface of the project.
    for c in dev web retroarch share; do
        grep -q "^mode13 $c " tunnel/README.md || fail "tunnel/README.md does not say mode13 $c"
    done
    # Into a folder given, and into an empty one that exists.
    new_ok wave "deep/er/wave" || fail "mode13 new wave deep/er/wave: $(cat "$work/err")"
    [ -f deep/er/wave/wave.cpp ] || fail "no deep/er/wave/wave.cpp"
    mkdir empty
    new_ok ripple empty || fail "mode13 new ripple empty: $(cat "$work/err")"
    [ -f empty/ripple.cpp ] || fail "no empty/ripple.cpp"
    # Refused, with exit code 2, a line on standard error and nothing written.
    mkdir full
    echo "mine" >full/CMakeLists.txt
    # A folder of only dotfiles is not empty; a link, even to an empty
    # folder, is not a folder of the user's to write into.
    mkdir -p dotfiles/.git linked-to
    touch dotfiles/.gitignore
    ln -s linked-to link
    ln -s nowhere dangling
    long=$(printf 'a%.0s' $(seq 300))
    before=$(find . | sort)
    while IFS='|' read -r what args; do
        status=0
        # shellcheck disable=SC2086
        new_ok $args || status=$?
        [ "$status" -eq 2 ] || fail "mode13 new $args ($what): exit code $status, expected 2"
        [ "$(wc -l <"$work/err")" -ge 1 ] || fail "mode13 new $args ($what): nothing said"
    done <<'EOF'
a program's name|fire2x2
the point-file tool's name|pt3
not a C identifier|2fire
not a C identifier|my-effect
a keyword|class
a folder that is not empty|tunnel
a folder that is not empty|other full
a file where the folder would go|other tunnel/README.md
no name|
CMake's target name|all
CMake's target name|install
CMake's target name|clean
CMake's target name|help
CMake's target name|test
CMake's target name|ALL_BUILD
CMake's target name|ZERO_CHECK
a C library name|NULL
a C library name|size_t
a C library name|int8_t
a C library name|uint8_t
a C library name|uint_fast16_t
a name reserved to the compiler|_Tunnel
a name reserved to the compiler|my__tunnel
the reel's name|reel
a folder of only dotfiles|other dotfiles
a link to an empty folder|other link
a dangling link|other dangling
a folder starting with -|other -x
EOF
    for args in "$long" "other $long" "other a/$long/b"; do
        status=0
        # shellcheck disable=SC2086
        new_ok $args || status=$?
        [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
            fail "mode13 new with a 300-character name: exit code $status, $(cat "$work/err")"
    done
    status=0
    new_ok other $'line\nbreak' || status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
        fail "mode13 new into a folder with a newline: exit code $status, $(cat "$work/err")"
    # A full disk (here: no file may grow) stops the writing; nothing is left.
    # (The message goes through a pipe, which the limit leaves alone.)
    set +e
    (ulimit -f 0 && exec "$prefix/bin/mode13" new other disk) 2>&1 >/dev/null | cat >"$work/err"
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
        fail "mode13 new on a full disk: exit code $status, $(cat "$work/err")"
    [ "$(find . | sort)" = "$before" ] ||
        fail "a refused mode13 new wrote something: $(find . | sort | diff <(echo "$before") - | tr '\n' ' ')"
    [ "$(cat full/CMakeLists.txt)" = mine ] || fail "a refused mode13 new changed a file"
    # mode13 dev where no window can open: one line that says why, exit 78;
    # in a folder without a project: exit 2.
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/mode13" dev tunnel </dev/null >"$work/out" 2>"$work/err" ||
        status=$?
    [ "$status" -eq 78 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'DISPLAY' "$work/err" ||
        fail "mode13 dev without a display: exit code $status, $(cat "$work/err")"
    status=0
    (cd empty && rm -f CMakeLists.txt && "$prefix/bin/mode13" dev) </dev/null >"$work/out" 2>"$work/err" ||
        status=$?
    [ "$status" -eq 2 ] || fail "mode13 dev without a CMakeLists.txt: exit code $status"
    status=0
    "$prefix/bin/mode13" dev "$work/no such folder" </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 2 ] && [ "$(cat "$work/err")" = "mode13: dev: no folder '$work/no such folder'" ] ||
        fail "mode13 dev of a folder that is not there: exit code $status, $(cat "$work/err")"
    ;;

project)
    new_project tunnel || exit 1
    program="$work/tunnel/build/tunnel"
    # The same clock and keys give the same frames, run to run; another
    # clock another start; Space turns the rings around.
    record "$program" "$work/a" 30:x 12:00:00.00
    record "$program" "$work/b" 30:x 12:00:00.00
    record "$program" "$work/c" 30:x 12:34:56.78
    record "$program" "$work/d" 10:Space,30:x 12:00:00.00
    [ "$(find "$work/a" -name '*.png' | wc -l)" -eq 30 ] ||
        fail "30 frames expected, $(find "$work/a" -name '*.png' | wc -l) recorded"
    frames_equal "$work/a" "$work/b" || fail "the same VGA_CLOCK and VGA_KEYS gave other frames"
    frames_equal "$work/a" "$work/c" && fail "another VGA_CLOCK gave the same frames"
    [ "$(find "$work/d" -name '*.png' | wc -l)" -eq 30 ] ||
        fail "Space is no key that ends it: 30 frames expected, $(find "$work/d" -name '*.png' | wc -l) recorded"
    cmp -s "$work/a/000010.png" "$work/d/000010.png" || fail "Space changed the frames before it"
    [ -e "$work/d/000020.png" ] && ! cmp -s "$work/a/000020.png" "$work/d/000020.png" ||
        fail "Space changed nothing"
    pngcheck -q "$work/a/000001.png" >/dev/null || fail "pngcheck rejects a frame"
    # A GIF too, byte for byte the same twice.
    for run in 1 2; do
        env VGA_DISPLAY=none VGA_KEYS=20:x VGA_CLOCK=01:02:03.04 VGA_RECORD="$work/$run.gif" \
            "$program" </dev/null || fail "recording a GIF"
    done
    cmp -s "$work/1.gif" "$work/2.gif" || fail "two GIFs of the same run differ"
    # A bad setting: the programs' line and exit code.
    status=0
    env VGA_DISPLAY=nowhere "$program" </dev/null 2>"$work/err" || status=$?
    [ "$status" -eq 78 ] && grep -q '^VGA_DISPLAY: ' "$work/err" ||
        fail "VGA_DISPLAY=nowhere: exit code $status, $(cat "$work/err")"
    # The window module is found and loaded: what fails is the window it
    # opens, for want of a display.
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY VGA_DISPLAY=window "$program" </dev/null 2>"$work/err" ||
        status=$?
    [ "$status" -eq 78 ] || fail "VGA_DISPLAY=window without a display: exit code $status"
    grep -q 'DISPLAY' "$work/err" && ! grep -q 'cannot load' "$work/err" ||
        fail "the window module was not loaded: $(cat "$work/err")"

    # Without CMake: pkg-config, and the main that mode13_add_program writes.
    cp "$work/tunnel/build/mode13_tunnel_main.cpp" "$work/main.cpp"
    pc_file=$(find "$prefix" -name mode13.pc)
    PKG_CONFIG_PATH="${pc_file%/*}" pkg-config --cflags --libs mode13 >"$work/flags" ||
        fail "pkg-config knows no mode13"
    # shellcheck disable=SC2046
    g++ -O2 -o "$work/tunnel_pc" "$work/tunnel/tunnel.cpp" "$work/main.cpp" $(cat "$work/flags") \
        2>"$work/err" || fail "building with pkg-config: $(head -n 5 "$work/err")"
    record "$work/tunnel_pc" "$work/e" 30:x 12:00:00.00
    frames_equal "$work/a" "$work/e" || fail "the pkg-config build draws other frames"
    # From a prefix with a space: pkg-config writes it as "\ ", which the
    # documented eval of the line reads back.
    cp -a "$prefix" "$work/a kit"
    spaced=$(find "$work/a kit" -name mode13.pc)
    eval "g++ -O2 -o \"\$work/tunnel_spaced\" \"\$work/tunnel/tunnel.cpp\" \"\$work/main.cpp\" \
        $(PKG_CONFIG_PATH="${spaced%/*}" pkg-config --cflags --libs mode13)" 2>"$work/err" ||
        fail "building with pkg-config from a prefix with a space: $(head -n 5 "$work/err")"
    record "$work/tunnel_spaced" "$work/f" 30:x 12:00:00.00
    frames_equal "$work/a" "$work/f" || fail "the pkg-config build from a prefix with a space draws other frames"
    rm -rf "$work/a kit"

    # A GRAPHICS program: the graphics library with its driver file beside
    # it, written with the runner's old names, which still build.
    write_lines_project "$work/lines"
    cmake -S "$work/lines" -B "$work/lines/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        >"$work/configure.log" 2>&1 && cmake --build "$work/lines/build" >"$work/build.log" 2>&1 ||
        { cat "$work/configure.log" "$work/build.log"; fail "building a GRAPHICS program"; }
    (cd "$work/lines/build" && record ./lines "$work/f" 3:x 12:00:00.00) ||
        fail "the GRAPHICS program did not run: $(cat "$work/err")"
    ;;
killed)
    # The kit's script killed outright in a configure (mode13 dev's, mode13
    # retroarch's) and in a build: nothing it started runs on. The project's
    # step under way writes its own pid and its parent's (a shell's and
    # CMake's, or Ninja's) and waits.
    . "$source_dir/tests/support/wait.sh"
    (cd "$work" && "$prefix/bin/mode13" new held >/dev/null) || fail "mode13 new held"
    cp "$work/held/CMakeLists.txt" "$work/plain.txt"
    step='COMMAND sh -c "echo $$ $PPID >${CMAKE_SOURCE_DIR}/step; exec sleep 600"'
    # Under its keeper a step that fails still fails the command.
    { echo 'message(FATAL_ERROR "a configure that fails")'; cat "$work/plain.txt"; } >"$work/held/CMakeLists.txt"
    status=0
    (cd "$work" && "$prefix/bin/mode13" retroarch held) </dev/null >"$work/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] && grep -q "configuring $work/held failed" "$work/out" ||
        fail "a configure that fails: exit code $status, $(tail -n 2 "$work/out")"
    marked() { [ -s "$work/held/step" ] || ! kill -0 "$script" 2>/dev/null; }
    all_gone() { ! kill -0 $pids 2>/dev/null; }
    for run in "dev configure" "retroarch configure" "retroarch build"; do
        read -r command stage <<<"$run"
        rm -rf "$work/held/build" "$work/held/step"
        if [ "$stage" = configure ]; then
            { echo "execute_process($step)"; cat "$work/plain.txt"; } >"$work/held/CMakeLists.txt"
        else
            { cat "$work/plain.txt"
              echo "add_custom_target(slow $step VERBATIM)"
              echo "if(NOT TARGET held_libretro)"
              echo "  message(FATAL_ERROR \"no core target\")"
              echo "endif()"
              echo "add_dependencies(held_libretro slow)"; } >"$work/held/CMakeLists.txt"
        fi
        (cd "$work" && exec "$prefix/bin/mode13" "$command" held) </dev/null >"$work/out" 2>&1 &
        script=$!
        wait_until "$patience" marked || true
        if [ ! -s "$work/held/step" ]; then
            wait "$script" || true
            fail "$command: the $stage never began: $(tail -n 5 "$work/out")"
            continue
        fi
        pids=$(cat "$work/held/step")
        kill -KILL "$script"
        wait "$script" 2>/dev/null || true
        # Ended by what it left, not by this test: a deadline, then a look.
        wait_until "$patience" all_gone || true
        if ! all_gone; then
            fail "$command killed in its $stage: left $(ps -o comm= -p "${pids// /,}" | tr '\n' ' ')"
            kill -KILL $pids 2>/dev/null || true
        else
            echo "$command killed in its $stage: its $stage ended with it"
        fi
    done
    ;;
*)
    echo "no case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "kit $case_name: all passed"
