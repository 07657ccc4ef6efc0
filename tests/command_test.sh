#!/usr/bin/env bash
# The ./mode13 command: usage and help, the list of programs, unknown names, a
# run with nothing to build printing nothing, relative paths of the caller;
# the test verdict, from CTest's summary and a page test's TAP, and end to end on a
# small CMake project of its own.
#   command_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source_dir/tests/support/launcher_checks.sh"
caller="$work/caller"
out="$work/out"
err="$work/err"
mkdir -p "$caller"
mode13="$source_dir/mode13"
export MODE13_BUILD_DIR=$build_dir

# args | exit code | where the usage goes
while IFS='|' read -r args code stream; do
    read -ra argv <<<"$args"
    # A command that wrongly took its arguments would build and serve, not end.
    expect "$code" "./mode13 $args" timeout 60 "$mode13" "${argv[@]}"
    if [ "$stream" = out ]; then usage_in=$out quiet=$err; else usage_in=$err quiet=$out; fi
    grep -q '^usage: ./mode13 COMMAND' "$usage_in" || fail "./mode13 $args: no usage on standard $stream"
    [ ! -s "$quiet" ] || fail "./mode13 $args: unexpected output: $(head -c 300 "$quiet")"
done <<'CASES'
help|0|out
--help|0|out
|2|err
run|2|err
list extra|2|err
test nosuch|2|err
--version extra|2|err
web abc|2|err
web -1|2|err
web 0|2|err
web 99999|2|err
web 65536|2|err
web 8013 extra|2|err
CASES

programs=$(sh "$source_dir/programs/registry.sh" name | tr '\n' ' ')
count=$(wc -w <<<"$programs")
expect 0 "./mode13 list" "$mode13" list
[ "$(awk '{print $1}' "$out" | tr '\n' ' ')" = "$programs" ] || fail "./mode13 list: $(cat "$out")"
[ "$(wc -l <"$out")" -eq "$count" ] || fail "./mode13 list has not $count lines"
grep -q '^plasma2x1 .*twice as many rows' "$out" || fail "./mode13 list has no description of plasma2x1"
[ ! -s "$err" ] || fail "./mode13 list wrote to standard error"

expect 2 "./mode13 run fire9x9" "$mode13" run fire9x9
[ "$(awk '{print $1}' "$err" | grep -cxF -f <(tr ' ' '\n' <<<"$programs" | grep .))" -eq "$count" ] ||
    fail "run fire9x9 does not name the $count programs: $(cat "$err")"
grep -q "no program 'fire9x9'" "$err" || fail "run fire9x9 does not say what is wrong"

# Built already: nothing but the program's own output.
expect 0 "./mode13 run fire2x2 with nothing to build" env VGA_DISPLAY=none VGA_KEYS=3:x "$mode13" run fire2x2
[ ! -s "$err" ] && [ ! -s "$out" ] || fail "a run with nothing to build printed: $(cat "$out" "$err")"

# The caller's relative paths.
expect 0 "./mode13 run pt3 make" "$mode13" run pt3 make cube mine.pt3 --points 20
[ "$(stat -c %s "$caller/mine.pt3" 2>/dev/null)" = 120 ] || fail "pt3 did not write the caller's mine.pt3"
expect 0 "./mode13 run spin3d mine.pt3" env VGA_DISPLAY=none VGA_KEYS=4:x VGA_RECORD=rec/ "$mode13" run spin3d mine.pt3
[ "$(ls "$caller/rec" 2>/dev/null | wc -l)" -eq 4 ] || fail "spin3d did not record 4 frames into the caller's rec/"
printf 'odd' >"$caller/odd.pt3"
expect 100 "./mode13 run spin3d odd.pt3" env VGA_DISPLAY=none VGA_KEYS=4:x "$mode13" run spin3d odd.pt3

# The reel, from the data folder with the caller's relative recording.
expect 0 "./mode13 reel" env VGA_DISPLAY=none VGA_KEYS=3:x VGA_RECORD=reel/ "$mode13" reel
[ "$(ls "$caller/reel" 2>/dev/null | wc -l)" -eq 3 ] || fail "the reel did not record 3 frames into the caller's reel/"
expect 2 "./mode13 reel x" "$mode13" reel x

# What ./mode13 shares with the installed launcher.
check_launch_rules "$mode13" "$(sed -n 's/^project(mode13 VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
# The program itself still splits its command line at spaces: "a b.pt3" names a.
printf 'seven b' >"$caller/a"
cp "$caller/mine.pt3" "$caller/a b.pt3"
expect 100 "spin3d 'a b.pt3' run directly" env -C "$build_dir/bin" VGA_DISPLAY=none VGA_KEYS=3:x \
    "$build_dir/bin/spin3d" "$caller/a b.pt3"

# Names shown as the programs show them: what a terminal would act on as \xHH.
(
    failures=0
    while IFS='|' read -r name shown; do
        # Both as printf %b reads them: \xHH a byte, \\ a backslash.
        name=$(printf '%b' "$name")
        shown=$(printf '%b' "$shown")
        [ "$name" != fire2x2 ] || continue
        expect 2 "the name '$shown'" "$mode13" "$name"
        [ "$(head -n1 "$err")" = "mode13: no program '$shown'; the programs are:" ] ||
            fail "the name '$shown' is shown as '$(head -n1 "$err")'"
    done <<'CASES'
fire2x2|fire2x2
caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa5|caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa5
a\tb\x7fc|a\\x09b\\x7fc
\x1b]0;x\x07|\\x1b]0;x\\x07
\xc2\x85\xc2\xa0|\\xc2\\x85\xc2\xa0
\xe2\x80\xa8\xe2\x80\xae\xe2\x80\xaf|\\xe2\\x80\\xa8\\xe2\\x80\\xae\xe2\x80\xaf
\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xaa|\\xe2\\x81\\xa6\\xe2\\x81\\xa9\xe2\x81\xaa
\xed\xa0\x80\xed\x9f\xbf|\\xed\\xa0\\x80\xed\x9f\xbf
\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf|\\xc0\\xaf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf
\xf4\x8f\xbf\xbf\xf4\x90\x80\x80|\xf4\x8f\xbf\xbf\\xf4\\x90\\x80\\x80
x\xe2\x82|x\\xe2\\x82
\xff\\|\\xff\\
CASES
    exit "$failures"
) || failures=$((failures + $?))

# The verdict's counter, on the summaries CTest writes.
(
    failures=0
    . "$mode13"
    check_counts() { # counter, summary text, expected "passed failed" or ""
        printf '%s\n' "$2" >"$work/log"
        local got
        got=$("$1" "$work/log")
        [ "$got" = "$3" ] || fail "$1 on '$2' gives '$got', expected '$3'"
    }
    check_counts ctest_counts '100% tests passed, 0 tests failed out of 123' '123 0'
    check_counts ctest_counts $'x\n97% tests passed, 4 tests failed out of 123\n\nTotal Test time (real) =  40.15 sec' '119 4'
    check_counts ctest_counts '0% tests passed, 1 tests failed out of 1' '0 1'
    check_counts ctest_counts $'100% tests passed, 0 tests failed out of 9\n\nThe following tests did not run:\n\t  3 - A.B (Skipped)\n\t  7 - C.D (Disabled)\nTotal' '7 0'
    check_counts ctest_counts 'No tests were found!!!' ''''

    # verdict_of: one verdict line; no summary, or a failed run that reports
    # no failure, is one failure.
    check_verdict() { # expected verdict, expected exit code, command...
        local verdict=$1 code=$2 status=0
        shift 2
        verdict_of "$@" >"$work/log" 2>&1 || status=$?
        [ "$(tail -n1 "$work/log")" = "$verdict" ] ||
            fail "verdict_of $* ends with '$(tail -n1 "$work/log")', expected '$verdict'"
        [ "$(grep -c ' passed, .* failed$' "$work/log")" -eq 1 ] || fail "verdict_of $*: not one verdict line"
        [ "$status" -eq "$code" ] || fail "verdict_of $*: exit code $status, expected $code"
    }
    check_verdict '3 passed, 0 failed' 0 printf '100%% tests passed, 0 tests failed out of 3\n'
    check_verdict '2 passed, 2 failed' 1 printf '50%% tests passed, 2 tests failed out of 4\n'
    check_verdict '2 passed, 1 failed' 1 sh -c 'echo "100% tests passed, 0 tests failed out of 2"; exit 1'
    check_verdict '0 passed, 1 failed' 1 false
    exit "$failures"
) || failures=$((failures + $?))

# One page test's verdict from the TAP file node wrote for its whole file.
(
    failures=0
    cat >"$work/results.tap" <<'TAP'
TAP version 13
# Subtest: a group
    # Subtest: passes
    ok 1 - passes
      ---
      duration_ms: 1.5
      ...
    # Subtest: fails
    not ok 2 - fails
      ---
      error: 'expected 3, got 4'
      ...
    # Subtest: waits
    ok 3 - waits # SKIP no browser
    # Subtest: twice
    ok 4 - twice
    ok 5 - twice
    # Subtest: a \# in it
    ok 6 - a \# in it
ok 1 - a group
1..1
# tests 6
TAP
    # name | exit code | a line its output must hold
    while IFS='|' read -r name code says; do
        status=0
        cmake -DRESULTS="$work/results.tap" "-DNAME=$name" -P "$source_dir/suites/tap_result.cmake" \
            >"$work/log" 2>&1 || status=$?
        [ "$status" -eq "$code" ] || fail "tap_result of '$name': exit code $status, expected $code"
        [ -z "$says" ] || grep -qF -- "$says" "$work/log" ||
            fail "tap_result of '$name' does not say '$says': $(cat "$work/log")"
    done <<'CASES'
passes|0|
fails|1|expected 3, got 4
waits|0|skipped: waits
twice|1|
absent|1|
a # in it|0|
CASES
    exit "$failures"
) || failures=$((failures + $?))

# A fuzz target's run (fuzz/run.cmake) on a stand-in for libFuzzer: a
# finding, or a run without libFuzzer's statistics, fails it.
(
    failures=0
    mkdir -p "$work/fuzz/fuzz/bin"
    cat >"$work/fuzz/fuzz/bin/fuzz_stand_in" <<'FUZZER'
#!/bin/sh
[ -n "${MODE13_WRITE_SEEDS:-}" ] && exit 0
for a; do case "$a" in -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;; esac; done
[ "$SHOWS" = finding ] && echo crash >"${prefix}crash-1"
[ "$SHOWS" = nothing ] || echo "stat::number_of_executed_units: 42"
exit 0
FUZZER
    chmod +x "$work/fuzz/fuzz/bin/fuzz_stand_in"
    # what it shows | exit code | the line it prints
    while IFS='|' read -r shows code line; do
        status=0
        SHOWS=$shows cmake -DFOLDER="$work/fuzz" -DNAME=stand_in -DSECONDS=1 -DSEED=1 \
            -P "$source_dir/fuzz/run.cmake" >"$work/log" 2>&1 || status=$?
        [ "$status" -eq "$code" ] || fail "a fuzz run showing $shows: exit code $status, expected $code"
        grep -qxF "$line" "$work/log" || fail "a fuzz run showing $shows does not say '$line': $(cat "$work/log")"
    done <<'CASES'
statistics|0|fuzz stand_in 42 executions in 1 s, 0 findings
finding|1|fuzz stand_in 42 executions in 1 s, 1 findings
nothing|1|fuzz stand_in no executions in 1 s, 0 findings
CASES
    exit "$failures"
) || failures=$((failures + $?))

# Set-up on a fresh machine, with every package missing: anyone but root gets
# one line to run; root gets apt-get (a stand-in here) with its own output.
(
    failures=0
    . "$mode13"
    missing_packages() { printf '%s\n' "$@"; }
    for c in "run_tests" "run_tests native" "build_native fire2x2 fire2x2"; do
        status=0
        (id() { echo 1000; } && $c) >"$out" 2>"$err" || status=$?
        [ "$status" -eq 1 ] || fail "$c as a user: exit code $status, expected 1"
        [ "$(wc -l <"$err")" -eq 1 ] && grep -q '^sudo apt-get install .*cmake .*libsdl2-dev' "$err" ||
            fail "$c as a user: not one 'sudo apt-get install' line: $(cat "$err")"
        [ ! -s "$out" ] || fail "$c as a user wrote to standard output"
    done
    ! grep -q ' xvfb' "$err" && ! grep -q 'emscripten' "$err" ||
        fail "build_native asks for more than building needs: $(cat "$err")"
    (id() { echo 1000; } && run_tests native) 2>"$err" >/dev/null || true
    grep -q ' xvfb' "$err" && ! grep -q 'emscripten' "$err" ||
        fail "test native asks for the wrong packages: $(cat "$err")"
    (id() { echo 1000; } && run_tests) 2>"$err" >/dev/null || true
    grep -q ' xvfb' "$err" && grep -q ' emscripten' "$err" ||
        fail "test asks for the wrong packages: $(cat "$err")"

    mkdir -p "$work/fakebin"
    cat >"$work/fakebin/apt-get" <<'APT'
#!/bin/sh
echo "apt-get $*" >>"$APT_CALLS"
echo "Setting up $(echo "$*" | awk '{print $NF}') ..."
APT
    chmod +x "$work/fakebin/apt-get"
    export APT_CALLS="$work/apt-calls"
    status=0
    (id() { echo 0; } && PATH="$work/fakebin:$PATH" ensure_packages zlib1g-dev cmake) >"$out" 2>"$err" || status=$?
    [ "$status" -eq 0 ] || fail "ensure_packages as root: exit code $status"
    grep -qx 'mode13: installing cmake zlib1g-dev' "$err" || fail "as root, no line says what is installed: $(cat "$err")"
    grep -qx 'Setting up zlib1g-dev ...' "$err" || fail "as root, apt-get's own output is not shown"
    grep -q '^apt-get .*update$' "$APT_CALLS" && grep -q '^apt-get .*install -y --no-install-recommends cmake zlib1g-dev$' "$APT_CALLS" ||
        fail "as root, apt-get ran as: $(cat "$APT_CALLS")"
    exit "$failures"
) || failures=$((failures + $?))

# End to end, on a project whose tests pass or fail as told.
mkdir -p "$work/fake"
cat >"$work/fake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(fake NONE)
enable_testing()
add_test(NAME one COMMAND true)
add_test(NAME two COMMAND true)
add_test(NAME three COMMAND test ! -e ${CMAKE_BINARY_DIR}/fail)
set_tests_properties(one two three PROPERTIES LABELS native)
# Another suite's, which the native suite leaves out.
add_test(NAME four COMMAND false)
set_tests_properties(four PROPERTIES LABELS web)
CMAKE
cmake -S "$work/fake" -B "$work/fake-build" -G Ninja >/dev/null
# One test by name.
expect 0 "./mode13 test -R '^two\$'" env MODE13_BUILD_DIR="$work/fake-build" "$mode13" test -R '^two$'
[ "$(tail -n1 "$out")" = "1 passed, 0 failed" ] || fail "./mode13 test -R '^two\$' ends with '$(tail -n1 "$out")'"
for case in "pass:0:3 passed, 0 failed" "fail:1:2 passed, 1 failed"; do
    IFS=: read -r name code verdict <<<"$case"
    [ "$name" = fail ] && touch "$work/fake-build/fail"
    expect "$code" "./mode13 test native, $name" env MODE13_BUILD_DIR="$work/fake-build" "$mode13" test native
    [ "$(tail -n1 "$out")" = "$verdict" ] || fail "./mode13 test native ($name) ends with '$(tail -n1 "$out")', expected '$verdict'"
    [ "$(grep -c ' passed, .* failed$' "$out")" -eq 1 ] || fail "./mode13 test native ($name): not one verdict line"
done

# Another suite by its label: only its test runs.
expect 1 "./mode13 test web" env MODE13_BUILD_DIR="$work/fake-build" "$mode13" test web
[ "$(tail -n1 "$out")" = "0 passed, 1 failed" ] || fail "./mode13 test web ends with '$(tail -n1 "$out")'"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "./mode13: usage, list, names, quiet runs, caller's paths, flags, settings file and the test verdict checked"
