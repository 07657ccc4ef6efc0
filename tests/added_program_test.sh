#!/usr/bin/env bash
# A program added the way the documentation says, one folder under effects/
# and one entry in programs/registry.txt, in a scratch copy of the sources
# built into a folder of its own: every surface has it. ./mode13 list and
# run, a window under a virtual X server, a headless recording, the libretro
# core's option, its icons, the installation (program, launcher, desktop
# entry, manual page) and, where Emscripten is installed, its page (run in
# Chromium where the page tests' packages are) and the index's item.
#   added_program_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
server= web_build=
cleanup() {
    [ "$BASHPID" = $$ ] || return 0 # a copy of this shell, killed before it ran a program
    [ -z "${server:-}" ] || stop_virtual_x
    [ -n "$web_build" ] && kill -- -"$web_build" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$source_dir/tests/support/virtual_x.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A share of the machine: the other tests run beside this one.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

tree="$work/tree"
mkdir -p "$tree"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./web/node_modules \
    --exclude=./out -cf - . | tar -C "$tree" -xf -

# The effect: diagonal stripes in the power-on palette that move one pixel
# a frame, so that frame n shows colour (x + y + n) mod 256 at (x, y).
mkdir "$tree/effects/stripe"
cat >"$tree/effects/stripe/CMakeLists.txt" <<'EOF'
add_library(stripe_effect STATIC stripe.cpp)
target_include_directories(stripe_effect PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(stripe_effect PUBLIC runner pc)
EOF
cat >"$tree/effects/stripe/stripe.h" <<'EOF'
#pragma once
#include "effect.h"
namespace stripe {
extern const runner::Effect stripe;
}
EOF
cat >"$tree/effects/stripe/stripe.cpp" <<'EOF'
#include "stripe.h"
#include "vga.h"
#include <cstdint>
namespace stripe {
namespace {
std::uint8_t shift = 0;
void setup() {}
void step() {
    pc::wait_retrace();
    ++shift;
    for (int y = 0; y < pc::screen_height; ++y)
        for (int x = 0; x < pc::screen_width; ++x)
            pc::framebuffer[static_cast<std::size_t>(y * pc::screen_width + x)] =
                static_cast<std::uint8_t>(x + y + shift);
}
} // namespace
const runner::Effect stripe{setup, step};
} // namespace stripe
EOF
cat >>"$tree/programs/registry.txt" <<'EOF'

[stripe]
library     = stripe_effect
effect      = stripe::stripe
mode        = direct
argument    = none
description = diagonal stripes that move one pixel a frame
icon        = 5
preview     = 10:x from 0
EOF

build="$tree/build"
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target stripe mode13_icons mode13_manual mode13_libretro pt3 \
    mode13_window libretro_core_tests icon_tests mode13_kit_pc mode13_kit_runner mode13_kit_libretro mode13-dev mode13-reel \
    mode13_installed_launcher \
    >"$work/build.log" 2>&1 ||
    { echo "the build failed (exit code $?)"; tail -n 40 "$work/build.log"; exit 1; }

# The browser build of the page, where Emscripten is installed, in its own
# session beside the checks below (Debug: quicker to build, and the page runs
# only five frames).
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
web="$tree/build-web"
if [ -f "$toolchain" ] && command -v node >/dev/null; then
    setsid sh -c 'cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_TOOLCHAIN_FILE="$3" \
        -DMODE13_DATA_DIR="$4" && cmake --build "$2" -j "$5" --target stripe' \
        sh "$tree" "$web" "$toolchain" "$build/bin" "$jobs" >"$work/web.log" 2>&1 </dev/null &
    web_build=$!
fi

# ./mode13 list and run.
list=$(MODE13_BUILD_DIR="$build" "$tree/mode13" list)
[ "$(tail -n1 <<<"$list")" = "stripe          diagonal stripes that move one pixel a frame" ] ||
    fail "./mode13 list does not end with stripe: $list"
status=0
(cd "$work" && MODE13_BUILD_DIR="$build" VGA_DISPLAY=none VGA_KEYS=3:x VGA_RECORD=run/ \
    "$tree/mode13" run stripe) >"$work/out" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] && [ "$(ls "$work/run" | wc -l)" -eq 3 ] ||
    fail "./mode13 run stripe: exit code $status, $(ls "$work/run" 2>/dev/null | wc -l) frames: $(cat "$work/out")"

# A headless recording: frame n has colour (x + y + n) mod 256 at (x, y),
# seen through the power-on palette, so each frame is the one before it
# moved left by one pixel.
status=0
(cd "$build/bin" && VGA_DISPLAY=none VGA_KEYS=4:x VGA_RECORD="$work/rec/" ./stripe) \
    >"$work/out" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || fail "stripe headless: exit code $status: $(cat "$work/out")"
[ "$(ls "$work/rec" | wc -l)" -eq 4 ] || fail "stripe headless: not 4 frames recorded"
pngcheck -q "$work"/rec/*.png >/dev/null || fail "stripe headless: pngcheck: $(pngcheck "$work"/rec/*.png)"
rgb() { convert "$1" -crop "$2" +repage -depth 8 rgb:- | od -An -v -tx1 | tr -d ' \n'; }
first=$(rgb "$work/rec/000002.png" 319x1+1+0)
second=$(rgb "$work/rec/000003.png" 319x1+0+0)
[ -n "$first" ] && [ "$first" = "$second" ] || fail "stripe headless: frame 3 is not frame 2 moved left by one pixel"
cmp -s "$work/rec/000002.png" "$work/rec/000003.png" && fail "stripe headless: frames 2 and 3 are the same"

# A window on a virtual X server, titled by the program, ended by a key.
start_virtual_x "$work" 1280x1024
VGA_DISPLAY=window VGA_STATS=1 VGA_RECORD="$work/shown/" "$build/bin/stripe" >"$work/out" 2>"$work/err" </dev/null &
program=$!
wait_for_window '^stripe - mode13'
if [ -n "$window" ]; then
    shown_five_or_ended() {
        [ "$(find "$work/shown" -name '*.png' 2>/dev/null | wc -l)" -ge 5 ] || ! kill -0 "$program" 2>/dev/null
    }
    wait_until "$patience" shown_five_or_ended || true
    timeout "$patience" xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers x
else
    fail "no window titled 'stripe - mode13' appeared"
fi
status=0
timeout "$patience" tail --pid="$program" -f /dev/null || kill "$program" 2>/dev/null || true
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "stripe in a window: exit code $status: $(cat "$work/err")"
grep -qE '^stats: [0-9]+ retraces, [1-9][0-9]* pictures shown' "$work/err" ||
    fail "stripe in a window showed no pictures: $(cat "$work/err")"
stop_virtual_x
unset DISPLAY

# The libretro core offers it (the core's tests compare the option with the
# registry), and the icons show its frame.
"$build/tests/bin/libretro_core_tests" --gtest_brief=1 \
    --gtest_filter='LibretroCore.OffersTheRegistrysPrograms*:LibretroCore.AnOlderFrontEnd*' \
    >"$work/core.log" 2>&1 || fail "the core's option: $(cat "$work/core.log")"
grep -q '{"stripe", ' "$build/generated/program_list.h" || fail "the core's list has no stripe"
"$build/tests/bin/icon_tests" --gtest_brief=1 --gtest_filter='ProgramIcons.*' >"$work/icons.log" 2>&1 ||
    fail "the icons: $(cat "$work/icons.log")"
for s in 48 64 128 256; do
    [ -f "$build/dist/icons/${s}x$s/mode13-stripe.png" ] || fail "no ${s}x$s icon for stripe"
done

# Installed: the program, the launcher's list and run, the desktop entry,
# the icons and the manual page.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { fail "cmake --install: $(tail -n 20 "$work/install.log")"; }
for f in lib/mode13/stripe share/applications/mode13-stripe.desktop \
    share/icons/hicolor/48x48/apps/mode13-stripe.png share/icons/hicolor/256x256/apps/mode13-stripe.png; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
grep -qx 'Comment=Diagonal stripes that move one pixel a frame' "$prefix/share/applications/mode13-stripe.desktop" ||
    fail "the desktop entry has not the registry's description"
"$prefix/bin/mode13" list >"$work/list" 2>&1 || fail "the installed mode13 list failed: $(cat "$work/list")"
grep -qx 'stripe          diagonal stripes that move one pixel a frame' "$work/list" ||
    fail "the installed mode13 list has no stripe: $(cat "$work/list")"
status=0
(cd "$work" && VGA_DISPLAY=none VGA_KEYS=3:x "$prefix/bin/mode13" stripe) >"$work/out" 2>&1 </dev/null ||
    status=$?
[ "$status" -eq 0 ] || fail "the installed mode13 stripe: exit code $status: $(cat "$work/out")"
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man1/mode13.1.gz" 2>&1 | col -b >"$work/man.txt"
grep -q '^ *stripe  *diagonal stripes that move one pixel a frame$' "$work/man.txt" ||
    fail "the manual page has no stripe: $(grep -A2 palrot "$work/man.txt")"

# The page and the index's item; the page is run in headless Chromium where
# the page tests' packages are (web/node_modules, which the web suite installs).
if [ -n "$web_build" ]; then
    status=0
    wait "$web_build" || status=$?
    web_build=
    if [ "$status" -eq 0 ]; then
        for f in stripe.html stripe.js stripe.wasm; do [ -s "$web/bin/$f" ] || fail "the browser build made no $f"; done
        grep -q '<script src="stripe.js"></script>' "$web/bin/stripe.html" || fail "stripe.html does not load stripe.js"
        grep -q '<li data-program="stripe">' "$web/bin/index.html" || fail "the index has no item for stripe"
        grep -q '<p>Diagonal stripes that move one pixel a frame.</p>' "$web/bin/index.html" ||
            fail "the index has not stripe's description"
        if [ -d "$source_dir/web/node_modules/playwright-core" ] && [ -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
            ln -s "$source_dir/web/node_modules" "$tree/web/node_modules"
            cat >"$tree/web/stripe_page.mjs" <<'EOF'
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';
const server = await serve(process.argv[2], 0);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/stripe.html?VGA_PACE=none&VGA_KEYS=5:x`);
  await page.waitForFunction(() => window.mode13.exitCode !== null || window.mode13.error !== null,
                             null, { timeout: 30_000 });
  const run = await page.evaluate(() => window.mode13);
  console.log(`exit code ${run.exitCode}, ${run.frames} frames, error ${run.error}`);
} finally {
  await browser.close();
  server.close();
}
EOF
            (cd "$tree/web" && timeout 60 node stripe_page.mjs "$web/bin") >"$work/page.log" 2>&1 || true
            grep -qx 'exit code 0, 5 frames, error null' "$work/page.log" ||
                fail "the page stripe.html in Chromium: $(cat "$work/page.log")"
        else
            echo "no page packages (web/node_modules) here: stripe.html built, not run"
        fi
    else
        fail "the browser build: $(tail -n 20 "$work/web.log")"
    fi
else
    echo "no Emscripten here: the page is left to the web suite"
fi

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "a program added as one folder and one registry entry: listed, run, windowed, recorded, in the core, with icons, installed"
