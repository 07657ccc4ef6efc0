#!/usr/bin/env bash
# The project of mode13 new on every surface, against the kit installed
# alone into a scratch prefix, as someone outside the repository uses it:
#   kit_surfaces_test.sh SOURCE_DIR BUILD_DIR core    mode13 retroarch: RetroArch's screenshot
#                                                     of frame N is the headless frame N
#   kit_surfaces_test.sh SOURCE_DIR BUILD_DIR page    mode13 web: the page's canvas in Chromium
#                                                     after N frames is the headless frame N,
#                                                     with the same clock and keys
#   kit_surfaces_test.sh SOURCE_DIR BUILD_DIR share   mode13 share: the folder served as it is
#                                                     loads with no request failing, its GIF's
#                                                     frames are headless frames, a second
#                                                     share gives the same bytes
#   kit_surfaces_test.sh SOURCE_DIR BUILD_DIR dev     mode13 dev's Ctrl+Shift+S writes the share
#                                                     folder and Ctrl+B serves the page and
#                                                     opens it, the effect running on, never
#                                                     given the keys
#   kit_surfaces_test.sh SOURCE_DIR BUILD_DIR repository  the repository's ./mode13 takes the
#                                                     same commands for a folder
# Exit code 77 (skipped) where the readers it needs are not installed.
set -euo pipefail
source_dir=$1
build_dir=$2
case_name=$3
work=$(mktemp -d)
server= serving= manager=
cleanup() {
    [ -n "$serving" ] && kill -- -"$serving" 2>/dev/null || true
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "skipped: $*"
    exit 77
}

. "$source_dir/tests/support/kit.sh"
install_kit "$work" "$build_dir"
mode13="$prefix/bin/mode13"
(cd "$work" && "$mode13" new tunnel >/dev/null) || { echo "mode13 new tunnel failed"; exit 1; }
project="$work/tunnel"
export VGA_CLOCK=12:00:00.00
frames=35

# A second project, through the graphics library: a line and a text, and a
# pixel that moves one place a frame.
write_lines_project "$work/lines"

# The headless frames of a project's program with KEYS, into FOLDER:
# native KEYS FOLDER [PROJECT] (tunnel unless named; the program is built
# against the kit first, and run in its folder, beside its driver file).
native() {
    local name=${3:-tunnel}
    local folder=$work/$name
    if [ ! -x "$folder/build/$name" ]; then
        cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 &&
            cmake --build "$folder/build" >"$work/build.log" 2>&1 ||
            { cat "$work/configure.log" "$work/build.log"; echo "building $name failed"; exit 1; }
    fi
    (cd "$folder/build" && env -u DISPLAY VGA_DISPLAY=none VGA_KEYS="$1" VGA_RECORD="$2/" "./$name") \
        </dev/null >/dev/null 2>"$work/err" || { fail "$name headless: $(cat "$work/err")"; return 1; }
}

# A picture's pixels as RGB bytes, as FFmpeg decodes it.
rgb() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 -; }

# Chromium on each address (web/load_page.mjs): one JSON line each into
# $work/pages, the canvas of the N-th into $work/shown/N.rgb.
load_pages() {
    rm -rf "$work/shown"
    mkdir -p "$work/shown"
    (cd "$source_dir/web" && timeout 120 node load_page.mjs "$work/shown" "$@") >"$work/pages" \
        2>"$work/pages.err" || { fail "Chromium: $(tail -n 5 "$work/pages.err")"; return 1; }
}
page_readers() {
    [ -f "$prefix/share/mode13/web/lib/libmode13_pc.a" ] || skip "the kit has no browser libraries (no Emscripten)"
    [ -d "$source_dir/web/node_modules/playwright-core" ] && [ -x "${CHROMIUM:-/usr/bin/chromium}" ] ||
        skip "no playwright-core in web/node_modules, or no Chromium"
}

# serve_with LOG COMMAND...: starts a server in a session of its own, and
# sets base to the address it says it serves (within five minutes: the first
# build of a page is slow).
serve_with() {
    local log=$1 line
    shift
    setsid "$@" >"$log" 2>&1 </dev/null &
    serving=$!
    base=
    for _ in $(seq 3000); do
        line=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$log" | head -n1) || true
        [ -n "$line" ] && { base=$line; return 0; }
        kill -0 "$serving" 2>/dev/null || break
        sleep 0.1
    done
    fail "no server: $(tail -n 20 "$log")"
    return 1
}

case "$case_name" in
core)
    for tool in Xvfb retroarch ffmpeg; do command -v "$tool" >/dev/null || skip "no $tool"; done
    . "$source_dir/tests/support/virtual_x.sh"
    start_virtual_x "$work"
    . "$source_dir/tests/support/retroarch.sh"
    retroarch_home
    native "$frames:x" "$work/native"
    status=0
    timeout -k 5 120 "$mode13" retroarch "$project" -- -c "$work/retroarch.cfg" --verbose \
        --max-frames=$frames --max-frames-ss --max-frames-ss-path="$work/shot.png" \
        >"$work/retroarch.log" 2>&1 </dev/null || status=$?
    [ "$status" -eq 0 ] || fail "mode13 retroarch: exit code $status: $(tail -n 20 "$work/retroarch.log")"
    [ -f "$project/build/tunnel_libretro.so" ] || fail "no tunnel_libretro.so beside the program"
    grep -qx 'corename = "tunnel"' "$project/build/tunnel_libretro.info" 2>/dev/null ||
        fail "no tunnel_libretro.info beside the core naming it"
    if [ -f "$work/shot.png" ]; then
        cmp -s <(rgb "$work/shot.png") <(rgb "$work/native/$(printf %06d $frames).png") ||
            fail "RetroArch's frame $frames differs from the headless frame $frames"
        cmp -s <(rgb "$work/shot.png") <(rgb "$work/native/$(printf %06d $((frames - 1))).png") &&
            fail "RetroArch's frame $frames is the headless frame $((frames - 1))"
    else
        fail "RetroArch took no screenshot: $(tail -n 20 "$work/retroarch.log")"
    fi
    # A program of the graphics library, its driver file beside its core
    # (the core built first, alone).
    status=0
    timeout -k 5 120 "$mode13" retroarch "$work/lines" -- -c "$work/retroarch.cfg" --verbose \
        --max-frames=$frames --max-frames-ss --max-frames-ss-path="$work/lines.png" \
        >"$work/lines.log" 2>&1 </dev/null || status=$?
    native "$frames:x" "$work/native-lines" lines
    [ "$status" -eq 0 ] && [ -f "$work/lines.png" ] &&
        cmp -s <(rgb "$work/lines.png") <(rgb "$work/native-lines/$(printf %06d $frames).png") ||
        fail "lines in RetroArch: exit code $status, frame $frames not the headless one: $(tail -n 5 "$work/lines.log")"
    # The core holds the one effect: no option, no content.
    grep -q 'mode13_program' "$work/retroarch.log" && fail "the core offers the programs' option"
    echo not-content >"$work/some.pt3"
    status=0
    timeout -k 5 60 "$mode13" retroarch "$project" -- -c "$work/retroarch.cfg" --verbose \
        --max-frames=100000 "$work/some.pt3" >"$work/content.log" 2>&1 </dev/null || status=$?
    [ "$status" -ne 0 ] && grep -qF "[libretro ERROR] tunnel: cannot load '$work/some.pt3': it takes no content" \
        "$work/content.log" || fail "content given to the core: exit code $status: $(tail -n 5 "$work/content.log")"
    nm -D --defined-only "$project/build/tunnel_libretro.so" | awk '{print $3}' | grep -v '^retro_' |
        grep -v '^$' >"$work/exports" || true
    [ ! -s "$work/exports" ] || fail "the core exports more than retro_*: $(head -n 3 "$work/exports")"
    # A point file runs spin3d in the programs' core, as installed whole.
    whole="$work/whole"
    cmake --install "$build_dir" --prefix "$whole" >"$work/install-whole.log" 2>&1 ||
        fail "cmake --install: $(tail -n 5 "$work/install-whole.log")"
    "$whole/bin/mode13" pt3 make helix "$work/helix.pt3" --points 300 >/dev/null ||
        fail "mode13 pt3 make helix"
    (cd "$work" && env -u DISPLAY VGA_DISPLAY=none VGA_KEYS="$frames:x" VGA_RECORD="$work/native-helix/" \
        "$whole/bin/mode13" spin3d "$work/helix.pt3") </dev/null >/dev/null 2>&1 || fail "spin3d headless"
    status=0
    timeout -k 5 120 "$whole/bin/mode13" retroarch "$work/helix.pt3" -- -c "$work/retroarch.cfg" \
        --verbose --max-frames=$frames --max-frames-ss --max-frames-ss-path="$work/helix.png" \
        >"$work/helix.log" 2>&1 </dev/null || status=$?
    [ "$status" -eq 0 ] && [ -f "$work/helix.png" ] &&
        cmp -s <(rgb "$work/helix.png") <(rgb "$work/native-helix/$(printf %06d $frames).png") ||
        fail "mode13 retroarch helix.pt3: exit code $status, frame $frames not spin3d's: $(tail -n 5 "$work/helix.log")"
    # A folder without a project: one line, exit code 2.
    mkdir "$work/empty"
    status=0
    "$mode13" retroarch "$work/empty" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
        fail "mode13 retroarch in an empty folder: exit code $status: $(cat "$work/err")"
    ;;

page)
    page_readers
    native "$frames:x" "$work/native"
    native "0:Space,$frames:x" "$work/native-space"
    native "$frames:x" "$work/native-lines" lines
    # A page of the graphics library's, its driver file in the page.
    (cd "$work/lines" && timeout 600 "$mode13" share) >"$work/lines.out" 2>&1 </dev/null ||
        fail "mode13 share of lines: $(tail -n 5 "$work/lines.out")"
    serve_with "$work/lines-serve.log" node "$source_dir/web/serve.mjs" "$work/lines/share" 0 || exit 1
    load_pages "${base}lines.html?VGA_PACE=none&VGA_KEYS=$frames:x&VGA_CLOCK=$VGA_CLOCK" || exit 1
    cmp -s "$work/shown/0.rgb" <(rgb "$work/native-lines/$(printf %06d $frames).png") ||
        fail "lines.html's frame $frames differs from the headless frame: $(cut -c1-300 "$work/pages")"
    kill -- -"$serving" 2>/dev/null || true
    serving=
    serve_with "$work/web.log" "$mode13" web "$project" 0 || exit 1
    load_pages "${base}tunnel.html?VGA_PACE=none&VGA_KEYS=$frames:x" \
        "${base}tunnel.html?VGA_PACE=none&VGA_KEYS=0:Space,$frames:x&VGA_CLOCK=$VGA_CLOCK" \
        "${base}index.html" || exit 1
    mapfile -t reports <"$work/pages"
    field() { node -e 'const r = JSON.parse(process.argv[1]), v = r[process.argv[2]];
                       console.log(typeof v === "object" ? JSON.stringify(v) : v ?? "")' "$1" "$2"; }
    for r in "${reports[0]}" "${reports[1]}"; do
        [ "$(field "$r" exitCode)" = 0 ] && [ "$(field "$r" frames)" = "$frames" ] ||
            fail "$(field "$r" address): exit code $(field "$r" exitCode), $(field "$r" frames) frames"
    done
    cmp -s "$work/shown/1.rgb" <(rgb "$work/native-space/$(printf %06d $frames).png") ||
        fail "the page's frame $frames differs from the headless frame $frames (same clock and keys)"
    cmp -s <(rgb "$work/native/$(printf %06d $frames).png") \
        <(rgb "$work/native-space/$(printf %06d $frames).png") && fail "Space changed nothing natively"
    # The index's preview is the share's GIF, not made here: it alone may be missing.
    for r in "${reports[@]}"; do
        [ "$(field "$r" failed)" = "[]" ] || [ "$(field "$r" failed)" = "[\"${base}tunnel.gif: 404\"]" ] &&
            [ "$(field "$r" errors)" = "[]" ] ||
            fail "$(field "$r" address): failed $(field "$r" failed), errors $(field "$r" errors)"
    done
    # The page is the programs' page: their script, their controls.
    page_folder="$project/build-web/page"
    cmp -s "$page_folder/page.js" "$source_dir/web/page.js" || fail "the page's script is not the programs'"
    for control in 'id="fullscreen"' 'id="picture"' 'id="again"' '<script src="tunnel.js"></script>'; do
        grep -qF "$control" "$page_folder/tunnel.html" || fail "tunnel.html has no $control"
    done
    kill -- -"$serving" 2>/dev/null || true
    serving=
    ;;

share)
    page_readers
    command -v ffprobe >/dev/null || skip "no ffprobe"
    status=0
    (cd "$work" && "$mode13" share tunnel) >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 0 ] || { fail "mode13 share: exit code $status: $(tail -n 20 "$work/err")"; exit 1; }
    [ "$(wc -l <"$work/out")" -eq 1 ] && grep -q "^mode13: wrote .*tunnel/share/" "$work/out" ||
        fail "mode13 share said other than one line: $(cat "$work/out")"
    share="$project/share"
    files="index.html page.js tunnel.gif tunnel.html tunnel.js tunnel.mp4 tunnel.wasm"
    [ "$(ls "$share" | tr '\n' ' ')" = "$files " ] || fail "the share folder holds $(ls "$share" | tr '\n' ' ')"
    (cd "$share" && md5sum $files) >"$work/first.md5"
    # The GIF: each of its frames is one of the headless frames, in order,
    # from the first.
    native "350:x" "$work/native"
    # Each picture as RGB bytes, one file a picture, in order.
    pictures() { # SOURCE FOLDER [FFMPEG_ARGS...]
        mkdir "$2"
        ffmpeg -v error "${@:3}" -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - |
            (cd "$2" && split -b 192000 -a 4 -d - frame)
    }
    pictures "$work/native/%06d.png" "$work/native-rgb" -start_number 1
    n=0
    for frame in "$work"/native-rgb/frame*; do
        n=$((n + 1))
        echo "$(md5sum <"$frame" | cut -c1-32) $n"
    done >"$work/native.md5"
    [ "$n" -eq 350 ] || fail "350 headless frames expected, $n decoded"
    pictures "$share/tunnel.gif" "$work/gif"
    count=0 last=0
    for frame in "$work"/gif/frame*; do
        sum=$(md5sum <"$frame" | cut -c1-32)
        number=$(awk -v s="$sum" -v after="$last" '$1 == s && $2 + 0 > after { print $2; exit }' \
            "$work/native.md5")
        [ -n "$number" ] && [ "$number" -gt "$last" ] ||
            { fail "GIF frame $count is no headless frame after frame $last"; break; }
        [ "$count" -gt 0 ] || [ "$number" -eq 1 ] || fail "the GIF starts at frame $number"
        last=$number count=$((count + 1))
    done
    [ "$count" -ge 150 ] && [ "$last" -ge 345 ] || fail "the GIF holds $count frames, up to frame $last"
    gifsize=$(od -An -tu2 -j6 -N4 "$share/tunnel.gif" | tr -s ' ')
    aspect=$(od -An -tu1 -j12 -N1 "$share/tunnel.gif" | tr -d ' ')
    [ "$gifsize" = " 320 200" ] && [ "$aspect" = 38 ] ||
        fail "the GIF is${gifsize} with aspect byte $aspect, not 320 200 shown 4:3 (38)"
    probe=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height,display_aspect_ratio \
        -show_entries format=duration -of default=noprint_wrappers=1 "$share/tunnel.mp4" | sort | tr '\n' ' ')
    [[ "$probe" == "codec_name=h264 display_aspect_ratio=4:3 duration=4."[89]*" height=400 width=640 " ]] ||
        [[ "$probe" == "codec_name=h264 display_aspect_ratio=4:3 duration=5."[01]*" height=400 width=640 " ]] ||
        fail "tunnel.mp4: $probe"
    grep -q '<title>tunnel</title>' "$share/index.html" || fail "index.html is not titled tunnel"
    grep -q '<meta property="og:image" content="tunnel.gif">' "$share/index.html" ||
        fail "index.html has not the GIF as its card"
    grep -qF 'mode13 dev                 # build, run in a window' "$share/index.html" ||
        fail "index.html has not the README's text"
    # Served as it is by a plain static server: nothing fails to load.
    serve_with "$work/serve.log" node "$source_dir/web/serve.mjs" "$share" 0 || exit 1
    load_pages "${base}" "${base}tunnel.html?VGA_PACE=none&VGA_KEYS=5:x" || exit 1
    while read -r r; do
        node -e 'const r = JSON.parse(process.argv[1]);
                 if (r.failed.length || r.errors.length || (r.exitCode ?? 0) !== 0) {
                   console.log(`${r.address}: failed ${r.failed}, errors ${r.errors}, exit ${r.exitCode}`);
                   process.exit(1);
                 }' "$r" || fail "the shared folder in Chromium"
    done <"$work/pages"
    kill -- -"$serving" 2>/dev/null || true
    serving=
    # Twice: the same bytes.
    (cd "$work" && "$mode13" share tunnel) >"$work/out" 2>"$work/err" </dev/null ||
        fail "the second mode13 share: $(tail -n 5 "$work/err")"
    (cd "$share" && md5sum $files) | cmp -s - "$work/first.md5" ||
        fail "a second share differs: $(cd "$share" && md5sum $files | diff - "$work/first.md5")"
    # A share folder of the user's own is refused whole, with one line and 2.
    echo mine >"$share/notes.txt"
    before=$(cd "$share" && md5sum * | md5sum)
    status=0
    (cd "$work" && "$mode13" share tunnel) >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && [ ! -s "$work/out" ] ||
        fail "share over a folder of the user's: exit code $status: $(cat "$work/err")"
    [ "$(cd "$share" && md5sum * | md5sum)" = "$before" ] || fail "a refused share changed the folder"
    [ -z "$(find "$project" -maxdepth 1 -name '.share*')" ] || fail "a refused share left a scratch folder"
    ;;
dev)
    page_readers
    for tool in Xvfb xdotool xprop openbox; do command -v "$tool" >/dev/null || skip "no $tool"; done
    . "$source_dir/tests/support/virtual_x.sh"
    start_virtual_x "$work"
    # Under a window manager with its own keys, as on a desktop: they are
    # typed through it (XTEST), not sent to the window.
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    manager=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.1
    done
    # The browser the session opens: a script that notes the address.
    mkdir "$work/tools"
    printf '#!/bin/sh\necho "$1" >>"%s"\n' "$work/opened" >"$work/tools/xdg-open"
    chmod +x "$work/tools/xdg-open"
    PATH="$work/tools:$PATH" setsid "$mode13" dev "$project" >"$work/dev.out" 2>"$work/dev.err" </dev/null &
    serving=$!
    window=$(timeout 120 xdotool search --sync --onlyvisible --name '^tunnel - mode13 dev' 2>/dev/null |
        head -n1) || true
    [ -n "$window" ] || { fail "no dev window: $(cat "$work/dev.err")"; exit 1; }
    # wait_until SECONDS TEST...: until TEST holds, while the session runs.
    wait_until() {
        local tries=$(($1 * 20))
        shift
        for _ in $(seq "$tries"); do
            "$@" && return 0
            kill -0 "$serving" 2>/dev/null || return 1
            sleep 0.05
        done
        return 1
    }
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    # Refused while the session's first build runs: pressed again until taken.
    press_share() {
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        xdotool key --clearmodifiers ctrl+shift+s
        wait_until 2 grep -q 'writing the share folder' "$work/dev.err"
    }
    wait_until 120 press_share || fail "Ctrl+Shift+S was not taken: $(cat "$work/dev.err")"
    wait_until 300 test -f "$project/share/tunnel.mp4" ||
        fail "Ctrl+Shift+S wrote no share folder: $(tail -n 5 "$work/dev.err")"
    wait_until 30 grep -q 'mode13: wrote .*share/' "$work/dev.out" ||
        fail "the share's line did not come: $(cat "$work/dev.out")"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+b
    wait_until 300 test -s "$work/opened" || fail "Ctrl+B opened no page: $(tail -n 5 "$work/dev.err")"
    if [ -s "$work/opened" ]; then
        address=$(head -n1 "$work/opened")
        [[ "$address" == http://127.0.0.1:*/tunnel.html ]] || fail "Ctrl+B opened $address"
        node -e 'fetch(process.argv[1]).then(async r => {
                   const text = await r.text();
                   process.exit(r.status === 200 && text.includes("tunnel.js") ? 0 : 1); },
                 () => process.exit(1))' "$address" || fail "the page opened is not served: $address"
    fi
    kill -0 "$serving" 2>/dev/null || fail "the dev session ended: $(tail -n 5 "$work/dev.err")"
    xdotool search --onlyvisible --name '^tunnel - mode13 dev' >/dev/null 2>&1 || fail "the window closed"
    grep -q 'exited with code\|killed by' "$work/dev.err" &&
        fail "the effect ended: a key reached it: $(grep 'exited\|killed' "$work/dev.err")"
    # The session's end ends the page's server.
    kill -TERM "$serving"
    wait "$serving" 2>/dev/null || true
    serving=
    if [ -n "${address:-}" ]; then
        for _ in $(seq 100); do
            node -e 'fetch(process.argv[1]).then(() => process.exit(0), () => process.exit(1))' \
                "$address" 2>/dev/null || break
            sleep 0.1
        done
        node -e 'fetch(process.argv[1]).then(() => process.exit(0), () => process.exit(1))' \
            "$address" 2>/dev/null && fail "the page is still served after the session ended"
    fi
    ;;
repository)
    page_readers
    command -v retroarch >/dev/null || skip "no retroarch"
    repository() { MODE13_BUILD_DIR="$build_dir" "$source_dir/mode13" "$@" </dev/null; }
    status=0
    (cd "$work" && repository share tunnel) >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] && grep -q '^mode13: wrote .*tunnel/share/' "$work/out" &&
        [ -f "$project/share/tunnel.mp4" ] ||
        fail "./mode13 share tunnel: exit code $status: $(tail -n 5 "$work/err")"
    status=0
    repository retroarch "$project" -- --features >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] && [ -f "$project/build/tunnel_libretro.so" ] ||
        fail "./mode13 retroarch FOLDER: exit code $status: $(tail -n 5 "$work/err")"
    serve_with "$work/web.log" env MODE13_BUILD_DIR="$build_dir" "$source_dir/mode13" web "$project" 0 ||
        exit 1
    load_pages "${base}tunnel.html?VGA_PACE=none&VGA_KEYS=5:x" || exit 1
    grep -q '"exitCode":0,"error":null,"frames":5' "$work/pages" ||
        fail "./mode13 web FOLDER: $(cat "$work/pages")"
    kill -- -"$serving" 2>/dev/null || true
    serving=
    # The repository is no project; a port is still a port.
    status=0
    (cd "$source_dir" && repository share) >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
        fail "./mode13 share in the repository: exit code $status: $(cat "$work/err")"
    ;;
*)
    echo "no case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "kit surface $case_name: all passed"
