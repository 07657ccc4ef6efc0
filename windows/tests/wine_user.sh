#!/usr/bin/env bash
# What a Windows user meets beside the programs' frames, under wine: the
# settings file in %APPDATA%, the pt3 tool, the programs' icons, the console.
# Each beside the Linux build's same program or tool where there is one.
# usage: wine_user.sh CASE
# Environment: WINEPREFIX, MODE13_WINDOWS_BIN, MODE13_WINDOWS_BUILD, MODE13_LINUX_BIN.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v wine >/dev/null && command -v winepath >/dev/null ||
    fail "wine is not installed: the Windows programs cannot be run (apt-get install wine wine64)"

scratch=$(mktemp -d)
leftovers=()
cleanup() {
    local f
    for f in "${leftovers[@]}"; do rm -rf "$f"; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# A folder of the prefix's Windows, as Windows names it and as Linux does.
windows_folder() { # VARIABLE
    wine cmd /c "echo %$1%" </dev/null | tr -d '\r\n'
}
linux_path() { # WINDOWS-PATH
    winepath -u "$1" 2>/dev/null | tr -d '\r\n'
}

# run SIDE ENV... -- PROGRAM ARGS...: the Linux program or the Windows one,
# from its folder, headless at 12:00, into $scratch/SIDE.{out,err,code}.
run() {
    local side=$1 env=() code=0
    shift
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    local program=$1 folder=$MODE13_LINUX_BIN command
    shift
    command=("./$program")
    [ "$side" = windows ] && folder=$MODE13_WINDOWS_BIN command=(wine "./$program.exe")
    (cd "$folder" && env VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 "${env[@]}" \
        timeout 120 "${command[@]}" "$@" </dev/null >"$scratch/$side.out" 2>"$scratch/$side.err") ||
        code=$?
    echo "$code" >"$scratch/$side.code"
}

# Both folders hold as many frames, each the same picture.
same_frames() { # LINUX-FOLDER WINDOWS-FOLDER WHAT
    local linux=$1 windows=$2 n_linux n_windows pairs=() f
    n_linux=$(find "$linux" -name '*.png' 2>/dev/null | wc -l) || true
    n_windows=$(find "$windows" -name '*.png' 2>/dev/null | wc -l) || true
    [ "$n_linux" -gt 0 ] || fail "$3: the Linux program recorded nothing"
    [ "$n_linux" -eq "$n_windows" ] || fail "$3: $n_windows frames on Windows, $n_linux on Linux"
    for f in "$linux"/*.png; do pairs+=("$f" "$windows/${f##*/}"); done
    python3 "$here/same_png.py" "${pairs[@]}" || fail "$3: the frames differ"
}

# The settings file: %APPDATA%\mode13\settings, read as the Linux program
# reads ~/.config/mode13/settings (Windows' line ends, # comments, a
# relative folder made the home's: %USERPROFILE%), the environment over it,
# a bad value one line naming the file and its line, 78.
case_settings() {
    local appdata profile folder file linux_home frames
    appdata=$(windows_folder APPDATA)
    profile=$(windows_folder USERPROFILE)
    [ -n "$appdata" ] && [ -n "$profile" ] || fail "wine names no %APPDATA% or %USERPROFILE%"
    folder=$(linux_path "$appdata")/mode13
    file=$folder/settings
    [ ! -e "$file" ] || fail "$file is there already: another run's?"
    mkdir -p "$folder"
    leftovers+=("$folder")
    frames=frames-${scratch##*.}
    leftovers+=("$(linux_path "$profile")/$frames")
    leftovers+=("$MODE13_WINDOWS_BIN/$frames") # where a relative folder would wrongly land
    linux_home=$scratch/home
    mkdir -p "$linux_home/.config/mode13"

    local text
    text=$(printf '# keys and a folder of the home\r\nVGA_KEYS=40:x\r\n  VGA_RECORD=%s/' "$frames")
    printf '%s\r\n' "$text" >"$file"
    printf '%s\r\n' "$text" >"$linux_home/.config/mode13/settings"
    run linux HOME="$linux_home" XDG_CONFIG_HOME= -- fire2x2
    run windows -- fire2x2
    for what in code out err; do
        cmp -s "$scratch/linux.$what" "$scratch/windows.$what" ||
            fail "the settings file: the $what differs: $(head -c 300 "$scratch/windows.$what")"
    done
    same_frames "$linux_home/$frames" "$(linux_path "$profile")/$frames" "the settings file"
    echo "$appdata\\mode13\\settings: $(find "$linux_home/$frames" -name '*.png' | wc -l) frames in %USERPROFILE%\\$frames, as on Linux"

    # The environment's value over the file's.
    rm -rf "$linux_home/$frames" "$(linux_path "$profile")/$frames"
    run linux HOME="$linux_home" XDG_CONFIG_HOME= VGA_KEYS=12:x -- fire2x2
    run windows VGA_KEYS=12:x -- fire2x2
    same_frames "$linux_home/$frames" "$(linux_path "$profile")/$frames" "VGA_KEYS over the file"
    [ "$(find "$linux_home/$frames" -name '*.png' | wc -l)" -eq 12 ] ||
        fail "VGA_KEYS=12:x did not override the file"
    echo "VGA_KEYS=12:x over the file: 12 frames, as on Linux"

    # A bad value: one line naming the file and its line, 78, nothing run.
    printf 'VGA_KEYS=40:x\r\nVGA_PACE=fasty\r\n' >"$file"
    printf 'VGA_KEYS=40:x\r\nVGA_PACE=fasty\r\n' >"$linux_home/.config/mode13/settings"
    run linux HOME="$linux_home" XDG_CONFIG_HOME= -- fire2x2
    run windows -- fire2x2
    local expected linux_said
    linux_said=$(cat "$scratch/linux.err")
    [[ $linux_said == "$linux_home/.config/mode13/settings:2: "* ]] ||
        fail "the Linux program said: $linux_said"
    expected="$appdata\\mode13\\settings:${linux_said#"$linux_home/.config/mode13/settings:"}"
    [ "$(cat "$scratch/windows.code")" = 78 ] && [ "$(cat "$scratch/linux.code")" = 78 ] ||
        fail "a bad value ended with $(cat "$scratch/windows.code"), not 78"
    [ "$(cat "$scratch/windows.err")" = "$expected" ] ||
        fail "a bad value: '$(cat "$scratch/windows.err")', not '$expected'"
    echo "a bad value: $(cat "$scratch/windows.err"), 78"

    # No file: the programs run on the environment alone.
    rm -f "$file"
    run windows VGA_KEYS=5:x -- fire2x2
    [ "$(cat "$scratch/windows.code")" = 0 ] || fail "without a settings file: $(cat "$scratch/windows.err")"
}

# Whether a process named NAME of this run (MODE13_TEST_RUN=$scratch in its
# environment) is running.
this_run_has() { # NAME
    local pid
    for pid in $(pgrep -f "$1" || true); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "MODE13_TEST_RUN=$scratch" &&
            return 0
    done
    return 1
}

# Pixel for pixel the same picture (ImageMagick's count of differing pixels).
same_picture() { # A B WHAT
    local differing
    differing=$(compare -metric AE "$1" "$2" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "$3: $differing pixels differ"
}

# The icons: each program carries its .ico as its first icon group, whose
# pictures are the Linux build's icons of the program at 48 and 256 pixels
# (16 and 32 besides); the installer's Start-menu entries start the
# installed programs in their folder, whose icons they show.
case_icons() {
    command -v wrestool >/dev/null && command -v icotool >/dev/null ||
        fail "icoutils is not installed: the icons cannot be read (apt-get install icoutils)"
    local icons=$MODE13_LINUX_BIN/../dist/icons p listed
    for p in $(sh "$here/../../programs/registry.sh" name); do
        mkdir -p "$scratch/$p"
        wrestool -x -t 14 "$MODE13_WINDOWS_BIN/$p.exe" >"$scratch/$p/group.ico" ||
            fail "$p.exe has no icon group"
        listed=$(icotool -l "$scratch/$p/group.ico" | sed 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/' |
            tr '\n' ' ')
        [ "$listed" = "16x16 32x32 48x48 256x256 " ] || fail "$p.exe's icon holds $listed"
        icotool -x -o "$scratch/$p" "$scratch/$p/group.ico"
        same_picture "$scratch/$p/group_3_48x48x32.png" "$icons/48x48/mode13-$p.png" "$p.exe's 48"
        same_picture "$scratch/$p/group_4_256x256x32.png" "$icons/256x256/mode13-$p.png" "$p.exe's 256"
    done
    echo "each program's icon: 16, 32, 48 and 256 pixels, the Linux icons at 48 and 256"

    cpack --config "$MODE13_WINDOWS_BUILD/CPackConfig.cmake" -G NSIS -B "$scratch/package" \
        >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack made no installer"; }
    local installer folder="mode13-icons-${scratch##*.}" installed menu entries=0
    installer=$(find "$scratch/package" -maxdepth 1 -name 'mode13-*-win64.exe')
    [ -n "$installer" ] || fail "no mode13-VERSION-win64.exe"
    timeout 120 wine "$installer" /S "/D=C:\\$folder" || fail "the installer ended with $?"
    installed="$WINEPREFIX/drive_c/$folder"
    leftovers+=("$installed")
    for _ in $(seq 300); do [ -e "$installed/Uninstall.exe" ] && break; sleep 0.1; done
    leftovers+=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/mode13")
    menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\mode13'
    for p in $(sh "$here/../../programs/registry.sh" name); do
        cmp -s "$installed/$p.exe" "$MODE13_WINDOWS_BIN/$p.exe" || fail "$p.exe was not installed as built"
        # The entry, as the shell starts it: its program, in its folder
        # (where the data files are). Z: is wine's drive of the Linux root.
        # wine's start does not wait for a shortcut's program: this waits
        # for the program of this run to end.
        local frames=$scratch/$p/frames code=0
        (cd "$scratch" && env VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS=20:x \
            VGA_RECORD="Z:$frames/" MODE13_TEST_RUN="$scratch" \
            timeout 120 wine start /wait "$menu\\$p.lnk" </dev/null >/dev/null 2>&1) || code=$?
        [ "$code" -eq 0 ] || fail "the Start-menu entry of $p could not start it ($code)"
        for _ in $(seq 600); do
            [ "$(find "$frames" -name '*.png' 2>/dev/null | wc -l)" -ge 20 ] &&
                ! this_run_has "$p.exe" && break
            sleep 0.1
        done
        ! this_run_has "$p.exe" || fail "$p, started by its Start-menu entry, did not end"
        run linux VGA_KEYS=20:x VGA_RECORD="$scratch/$p/linux/" -- "$p"
        same_frames "$scratch/$p/linux" "$frames" "the Start-menu entry of $p"
        entries=$((entries + 1))
    done
    echo "$entries Start-menu entries start their installed programs, which draw the Linux frames"
    timeout 120 wine "$installed/Uninstall.exe" /S || fail "the uninstaller ended with $?"
    for _ in $(seq 600); do [ ! -e "$installed/spin3d.exe" ] && break; sleep 0.1; done
    [ ! -e "$installed/spin3d.exe" ] || fail "the uninstaller left the programs"
    # The uninstaller's copy of itself ends before the next test's wine starts.
    timeout 60 wineserver -w || fail "wine's processes did not end within 60 s"
}

# pt3 beside the Linux build's: the same point files byte for byte, by
# names with spaces and letters of no ANSI code page, and the same words
# (Windows' line ends: CR LF); a model it cannot read, one line and 1.
case_pt3() {
    local folder="$scratch/pünkte ж" code
    mkdir -p "$folder/linux" "$folder/windows"
    printf '# x y z\r\n1 2 3\r\n-4.5,5,6e1\r\n\r\n7 8 9 0.5 0.5 0.5\r\n' >"$folder/wölke 点.xyz"
    printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$folder/model.obj"
    # pt3 SIDE ARGS...: the side's pt3 into $scratch/SIDE.{out,err,code};
    # {} in ARGS is the side's folder.
    pt3() {
        local side=$1 program=$MODE13_LINUX_BIN/pt3 args=() a
        shift
        [ "$side" = windows ] && program="wine $MODE13_WINDOWS_BIN/pt3.exe"
        for a in "$@"; do args+=("${a//\{\}/$folder/$side}"); done
        code=0
        (cd "$folder" && timeout 60 $program "${args[@]}" </dev/null \
            >"$scratch/$side.out" 2>"$scratch/$side.err") || code=$?
        echo "$code" >"$scratch/$side.code"
    }
    # Both sides alike: the exit code, and the words with the side's folder
    # named alike and Windows' line ends.
    both() {
        local side what
        for side in linux windows; do pt3 "$side" "$@"; done
        for what in out err; do
            sed "s|$folder/linux|{}|g; s/\$/\r/" "$scratch/linux.$what" >"$scratch/expected.$what"
            sed "s|$folder/windows|{}|g" "$scratch/windows.$what" >"$scratch/said.$what"
            cmp -s "$scratch/expected.$what" "$scratch/said.$what" ||
                fail "pt3 $*: its standard $what differs: $(od -c "$scratch/said.$what" | head -n4)"
        done
        cmp -s "$scratch/linux.code" "$scratch/windows.code" ||
            fail "pt3 $*: ended with $(cat "$scratch/windows.code"), on Linux $(cat "$scratch/linux.code")"
    }
    local shape made=0
    for shape in cube lattice sphere torus helix; do
        both make "$shape" "{}/$shape ünï.pt3" --points 77 --radius 90
        cmp "$folder/linux/$shape ünï.pt3" "$folder/windows/$shape ünï.pt3" ||
            fail "pt3 make $shape: the point files differ"
        both info "{}/$shape ünï.pt3"
        made=$((made + 1))
    done
    both convert "wölke 点.xyz" "{}/wölke.pt3" --radius 100
    cmp "$folder/linux/wölke.pt3" "$folder/windows/wölke.pt3" || fail "pt3 convert: the point files differ"
    # An existing file is replaced whole; a folder is refused, left as it was.
    both convert "wölke 点.xyz" "{}/torus ünï.pt3"
    cmp "$folder/linux/torus ünï.pt3" "$folder/windows/torus ünï.pt3" || fail "pt3 convert over a file"
    mkdir -p "$folder/linux/sub" "$folder/windows/sub"
    both make cube "{}/sub"
    [ -d "$folder/windows/sub" ] || fail "pt3 make over a folder took it"
    both make cube "{}/nö folder/x.pt3"
    both make pyramid "{}/x.pt3"
    both info "{}/missing.pt3"
    [ -z "$(find "$folder/windows" -name '.pt3-*')" ] || fail "pt3 left a temporary file"
    echo "pt3: $made shapes, a .xyz conversion and the refusals as on Linux, by names such as '$folder/linux/torus ünï.pt3'"

    # A model of another format: this build cannot read it, and says so.
    pt3 windows convert model.obj "{}/model.pt3"
    [ "$(cat "$scratch/windows.code")" = 1 ] || fail "pt3 convert model.obj ended with $(cat "$scratch/windows.code")"
    [ "$(cat "$scratch/windows.err")" = "pt3: cannot read model.obj: this pt3 was built without its model importer (assimp); it converts only .xyz point lists"$'\r' ] ||
        fail "pt3 convert model.obj said: $(cat "$scratch/windows.err")"
    [ ! -e "$folder/windows/model.pt3" ] || fail "pt3 convert model.obj wrote something"
    echo "pt3 convert model.obj: $(tr -d '\r' <"$scratch/windows.err"), 1"
}

# VGA_DISPLAY=terminal: in wine's console on a pseudo-terminal, the half
# blocks, a typed key (0) and Ctrl+C (255) as on Linux; keys as a terminal
# sends them through a pipe (an escape sequence whole, which wine's console
# turns into keys of its own); sixel pictures where asked, and where the
# terminal's answers (through the pipe) say it draws them. Where standard
# output is no console, or kitty pictures are asked for: one line and 78.
case_console() {
    local bin=$MODE13_WINDOWS_BIN
    python3 "$here/wine_console.py" "$bin" fire2x2 x 0 console
    python3 "$here/wine_console.py" "$bin" plasma2x2 $'\x03' 255 console
    python3 "$here/wine_console.py" "$bin" fire2x2 $'\x1b[A' 0 pipe
    python3 "$here/wine_console.py" "$bin" spin3d x 0 pipe sixel
    python3 "$here/wine_console.py" "$bin" fire2x1 $'\x1b[A' 0 answers
    local env line
    for env in VGA_TERMINAL=blocks VGA_TERMINAL=kitty; do
        run windows VGA_DISPLAY=terminal "$env" -- fire2x2
        line="VGA_DISPLAY: no terminal display: standard output is not a console"
        [ "$env" = VGA_TERMINAL=kitty ] &&
            line="VGA_DISPLAY: no terminal display: the console draws no kitty pictures; use sixel or blocks"
        [ "$(cat "$scratch/windows.code")" = 78 ] || fail "$env, no console: ended with $(cat "$scratch/windows.code")"
        [ "$(cat "$scratch/windows.err")" = "$line" ] || fail "$env, no console: $(cat "$scratch/windows.err")"
        echo "$env, no console: $line, 78"
    done
}

case ${1:-} in
settings | icons | pt3 | console) "case_$1" ;;
*) fail "no case '${1:-}'" ;;
esac
