#!/usr/bin/env bash
# The programs alone: configured by the programs preset, every optional part
# off (tests, benchmarks, the libretro core, pt3's model importer), on a
# machine where GoogleTest, Google Benchmark, assimp, libsixel and libretro.h
# cannot be found, the build still makes every program, and nothing it
# compiles or links names those libraries. pt3 then converts point lists and refuses a
# model in one line.
#   programs_only_test.sh SOURCE_DIR LIBRETRO_INCLUDE_DIR
set -euo pipefail
source_dir=$1
libretro_include_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A share of the machine: the other tests run beside this one.
export CMAKE_BUILD_PARALLEL_LEVEL=4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# pkg-config as the machine's, except that assimp and libsixel are not there.
real_pkg_config=$(command -v pkg-config)
cat >"$work/pkg-config" <<EOF
#!/bin/sh
for word in "\$@"; do
    case "\$word" in assimp* | libsixel*) exit 1 ;; esac
done
exec "$real_pkg_config" "\$@"
EOF
chmod +x "$work/pkg-config"

build=$work/build
# The programs preset, which turns every optional part off.
if ! (cd "$source_dir" && cmake --preset programs -S "$source_dir" -B "$build" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DPKG_CONFIG_EXECUTABLE="$work/pkg-config" -DCMAKE_IGNORE_PATH="$libretro_include_dir") \
    >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    echo "FAIL: the configure with every optional part off failed"
    exit 1
fi
# Nothing looked for them, so nothing was found.
for variable in GTest_DIR benchmark_DIR ASSIMP_FOUND SIXEL_FOUND LIBRETRO_INCLUDE_DIR; do
    ! grep -q "^$variable:" "$build/CMakeCache.txt" ||
        fail "the configure looked for $variable: $(grep "^$variable:" "$build/CMakeCache.txt")"
done
# The same configure with the tests on says what they need and how to do without.
status=0
cmake -S "$source_dir" -B "$work/with-tests" -G Ninja -DMODE13_TESTS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DPKG_CONFIG_EXECUTABLE="$work/pkg-config" \
    >"$work/refused.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a configure with the tests on and no GoogleTest succeeded"
tr '\n' ' ' <"$work/refused.log" | grep -q 'needs .* -DMODE13_[A-Z0-9_]*=OFF' ||
    fail "the refused configure does not name the option to turn off: $(grep -A3 'Error' "$work/refused.log")"

if ! cmake --build "$build" >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log"
    echo "FAIL: the programs did not build with every optional part off"
    exit 1
fi
programs=$(sh "$source_dir/programs/registry.sh" name)
for program in $programs pt3 mode13 mode13-reel; do
    [ -x "$build/bin/$program" ] || fail "$program was not built"
done
for folder in tests/bin bench/bin fuzz/bin; do
    [ ! -e "$build/$folder" ] || fail "$folder was built: $(ls "$build/$folder" | head -5 | tr '\n' ' ')"
done
[ -z "$(find "$build" -name '*libretro*.so')" ] || fail "a libretro core was built"
used=$(ninja -C "$build" -t commands |
    grep -oE -- '-l(gtest|gmock|benchmark|assimp|sixel)|lib(gtest|gmock|benchmark|assimp|sixel)[^ ]*|libretro-common' |
    sort -u | tr '\n' ' ') || true
[ -z "$used" ] || fail "the build compiles or links with: $used"

# Each program runs headless; pt3 converts a point list and refuses a model.
for program in $programs; do
    (cd "$build/bin" && VGA_DISPLAY=none VGA_KEYS=3:x timeout 60 "./$program" </dev/null >/dev/null) ||
        fail "$program did not run: exit code $?"
done
printf '0 0 0\n1 0 0\n0 1 0\n0 0 1\n' >"$work/points.xyz"
"$build/bin/pt3" convert "$work/points.xyz" "$work/points.pt3" >"$work/out" 2>&1 ||
    fail "pt3 convert of a point list failed: $(cat "$work/out")"
[ "$(stat -c %s "$work/points.pt3" 2>/dev/null)" = 24 ] || fail "pt3 wrote not 4 points from the point list"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$work/model.obj"
status=0
"$build/bin/pt3" convert "$work/model.obj" "$work/model.pt3" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "pt3 convert of a model without the importer: exit code $status, expected 1"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'without its model importer' "$work/err" ||
    fail "pt3 convert of a model without the importer said: $(cat "$work/err")"
[ ! -e "$work/model.pt3" ] || fail "pt3 wrote a file for a model it cannot read"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "the programs alone built and ran with no test, benchmark, core or model library found"
