#!/usr/bin/env bash
# A first `./mode13 run fire2x2` in an empty build folder: one line says what
# is happening, only fire2x2 and what it needs are built (no tests, no
# benchmarks, no other program), and the program runs. The second run prints
# nothing.
#   first_build_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MODE13_BUILD_DIR="$work/build"
# A share of the machine: the other tests run beside this one.
export CMAKE_BUILD_PARALLEL_LEVEL=4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {
    status=0
    (cd "$work" && VGA_DISPLAY=none VGA_KEYS=3:x "$source_dir/mode13" run fire2x2) \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
}

run
[ "$status" -eq 0 ] || { fail "first run: exit code $status"; cat "$work/err"; }
grep -qxE 'mode13: first build of fire2x2 \(Release\), about [0-9]+ s' "$work/err" ||
    fail "first run: no line saying what is happening"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "first run printed more than one line: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "first run wrote to standard output: $(cat "$work/out")"
[ -x "$work/build/bin/fire2x2" ] || fail "fire2x2 was not built"
for f in bin/fire4x4 bin/plasma2x2 bin/spin3d bin/pt3 bin/VGA256.BGI; do
    [ ! -e "$work/build/$f" ] || fail "fire2x2 needs no $f, but it was built"
done
built=$(find "$work/build/tests/bin" "$work/build/bench/bin" -type f 2>/dev/null)
[ -z "$built" ] || fail "fire2x2 needs no tests or benchmarks, but these were built: $built"

run
[ "$status" -eq 0 ] || fail "second run: exit code $status"
[ ! -s "$work/err" ] && [ ! -s "$work/out" ] || fail "second run printed: $(cat "$work/out" "$work/err")"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "a first run built fire2x2 alone and said so in one line; the second printed nothing"
