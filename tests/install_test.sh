#!/usr/bin/env bash
# `cmake --install` into a prefix with a space in it: every file in its place,
# the launcher run from another folder, desktop entries that the desktop's own
# validator accepts and that start the launcher, icons, and a manual page that
# renders without warnings and has every setting and exit code of the README.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source_dir/tests/support/launcher_checks.sh"

prefix="$work/a prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; exit 1; }

registry="$source_dir/programs/registry.sh"
programs=$(sh "$registry" name)
expected=(bin/mode13 share/man/man1/mode13.1.gz share/man/man1/pt3.1.gz share/doc/mode13/README.md
          share/doc/mode13/copyright share/mode13/VGA256.BGI share/mode13/KOCKA5.PT3
          lib/mode13/pt3 lib/mode13/mode13-reel lib/mode13/mode13_window.so lib/mode13/mode13_video.so)
for p in $programs; do
    expected+=("lib/mode13/$p" "share/applications/mode13-$p.desktop")
    for s in 48 64 128 256; do expected+=("share/icons/hicolor/${s}x$s/apps/mode13-$p.png"); done
done
# Every picture the README shows, beside the installed README.
while read -r picture; do
    expected+=("share/doc/mode13/$picture")
done < <(grep -o '<img src="[^"]*"' "$source_dir/README.md" | sed 's/<img src="\(.*\)"/\1/')
# Every documentation page the README links to, so that its links work installed.
while read -r page; do
    expected+=("share/doc/mode13/$page")
done < <(grep -o '](docs/[^)#]*' "$source_dir/README.md" | sed 's/^](//' | sort -u)
for f in "${expected[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
# Nothing more and nothing less than the registry's programs.
[ "$(cd "$prefix/share/applications" && ls | sed -n 's/^mode13-\(.*\)\.desktop$/\1/p' | sort)" = \
  "$(sort <<<"$programs")" ] || fail "the desktop entries are not the registry's programs: $(ls "$prefix/share/applications")"
for f in bin/mode13 lib/mode13/pt3 lib/mode13/fire2x2; do
    [ -x "$prefix/$f" ] || fail "not executable: $f"
done
cmp -s "$prefix/share/mode13/VGA256.BGI" "$build_dir/bin/VGA256.BGI" || fail "VGA256.BGI differs from the build's"

version=$(sed -n 's/^project(mode13 VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")
check_launcher "$prefix/bin/mode13" "$work" "$version"
# What the launcher hands a program, seen by a stand-in that prints it: each
# flag's setting exactly, the caller's files in a form that survives the
# program's split at spaces, and where it runs.
fake="$work/fake"
mkdir -p "$fake/bin" "$fake/lib" "$fake/share"
cp -r "$prefix/lib/mode13" "$fake/lib/"
cp -r "$prefix/share/mode13" "$fake/share/"
cp "$prefix/bin/mode13" "$fake/bin/"
cat >"$fake/lib/mode13/palrot" <<'FAKE'
#!/bin/sh
echo "folder $PWD"
for v in VGA_DISPLAY VGA_FULLSCREEN VGA_PACE VGA_RECORD VGA_SCALE VGA_SCREENSHOT_DIR VGA_STATS VGA_TERMINAL; do
    echo "$v=$(printenv "$v")"
done
for a in "$@"; do echo "argument $a: $(cat "$a")"; done
FAKE
mkdir -p "$work/caller/a folder"
echo "inside" >"$work/caller/a folder/b c.pt3"
(cd "$work/caller/a folder" && env -u VGA_SCREENSHOT_DIR VGA_SCALE=blurry XDG_CONFIG_HOME=/nowhere "$fake/bin/mode13" \
    --fullscreen --scale=integer --record=r.gif --display=none --terminal=blocks --stats --pace=none \
    palrot "b c.pt3") >"$work/fake.out" 2>&1 || fail "the stand-in did not run: $(cat "$work/fake.out")"
cat >"$work/fake.expected" <<EXPECTED
folder $fake/share/mode13
VGA_DISPLAY=none
VGA_FULLSCREEN=1
VGA_PACE=none
VGA_RECORD=$work/caller/a folder/r.gif
VGA_SCALE=integer
VGA_SCREENSHOT_DIR=$work/caller/a folder
VGA_STATS=1
VGA_TERMINAL=blocks
EXPECTED
{ cat "$work/fake.expected"; echo "argument FD: inside"; } >"$work/fake.want"
sed 's|^argument /proc/self/fd/[0-9]*: inside$|argument FD: inside|' "$work/fake.out" >"$work/fake.got"
diff "$work/fake.want" "$work/fake.got" >"$work/fake.diff" || fail "what the launcher hands over: $(cat "$work/fake.diff")"

# The settings file as the programs read it, seen through the stand-in: the
# launcher takes each value from the programs' own reader, never its own.
#   FILE TEXT (printf %b) | HOME | variable=value expected ($work, $caller expanded)
settings_case() {
    local text=$1 home=$2 want=$3 got homes=(-u HOME)
    [ -z "$home" ] || homes=(HOME="$home")
    mkdir -p "$work/xdg/mode13" "$work/home/shots" "$work/home/a/k=v"
    printf '%b' "$text" >"$work/xdg/mode13/settings"
    got=$(cd "$work/caller" && env -u VGA_SCREENSHOT_DIR -u VGA_RECORD "${homes[@]}" \
        XDG_CONFIG_HOME="$work/xdg" "$fake/bin/mode13" palrot 2>&1 |
        grep -E "^${want%%=*}=|^$work/xdg/mode13/settings" | head -n1) || true
    [ "$got" = "$want" ] || fail "settings file '$text': '$got', expected '$want'"
}
settings_case 'VGA_SCREENSHOT_DIR=\r\n' "$work/home" "VGA_SCREENSHOT_DIR=$work/caller"
settings_case 'VGA_SCREENSHOT_DIR=shots\nVGA_SCREENSHOT_DIR=\n' "$work/home" "VGA_SCREENSHOT_DIR=$work/caller"
settings_case '  \tVGA_SCREENSHOT_DIR=shots\r\n' "$work/home" "VGA_SCREENSHOT_DIR=$work/home/shots"
settings_case "VGA_SCREENSHOT_DIR=$work/home/a/k=v\n" "$work/home" "VGA_SCREENSHOT_DIR=$work/home/a/k=v"
settings_case 'VGA_RECORD=rec.gif\n' "$work/home" "VGA_RECORD=$work/home/rec.gif"
settings_case 'VGA_RECORD=rec.gif\n' "" \
    "$work/xdg/mode13/settings:1: VGA_RECORD: 'rec.gif' is relative, and there is no HOME to take it from"
settings_case '# x\nVGA_RECORD=rec.gif\0/\n' "$work/home" \
    "$work/xdg/mode13/settings:2: VGA_RECORD: 'rec.gif\\x00/' holds a NUL byte"
# A path with a control byte is handed over as a descriptor, as one with a space.
printf 'cloud' >"$work/caller/my"$'\x01'"cloud.pt3"
(cd "$work/caller" && XDG_CONFIG_HOME=/nowhere "$fake/bin/mode13" palrot "my"$'\x01'"cloud.pt3") >"$work/fake.out" 2>&1 ||
    fail "the stand-in did not run: $(cat "$work/fake.out")"
grep -qx 'argument /proc/self/fd/[0-9]*: cloud' "$work/fake.out" ||
    fail "a path with a control byte is not handed over as a descriptor: $(grep argument "$work/fake.out")"
rm -rf "$work/xdg" "$work/home"

# A video from the installed package: the programs find the recorder module
# beside them, whatever folder they are started from.
(cd "$work" && VGA_DISPLAY=none VGA_KEYS=20:x VGA_RECORD=installed.mkv "$prefix/bin/mode13" fire2x2) ||
    fail "the installed fire2x2 could not record a video"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/installed.mkv" </dev/null)
[ "$frames" = 20 ] || fail "the installed fire2x2 recorded '$frames' frames, not 20"
diff <("$source_dir/mode13" list) <("$prefix/bin/mode13" list) >/dev/null ||
    fail "./mode13 list and the installed mode13 list differ"

# A new project's README points at the guide installed beside the README.
(cd "$work" && "$prefix/bin/mode13" new pointer >/dev/null) || fail "mode13 new pointer"
grep -qF "$prefix/share/doc/mode13/docs/writing-an-effect.md for the PC's API" "$work/pointer/README.md" ||
    fail "the new project's README does not point at the installed guide: $(tail -n2 "$work/pointer/README.md")"
[ -f "$prefix/share/doc/mode13/docs/writing-an-effect.md" ] || fail "the guide is not installed"

# Desktop entries: valid, for the menu, and their Exec line starts the launcher.
for p in $programs; do
    entry="$prefix/share/applications/mode13-$p.desktop"
    [ -f "$entry" ] || continue
    desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "mode13-$p.desktop: $(cat "$work/validate")"
    [ ! -s "$work/validate" ] || fail "mode13-$p.desktop: $(cat "$work/validate")"
    grep -qx "Terminal=false" "$entry" || fail "mode13-$p.desktop: not Terminal=false"
    grep -qx "Icon=mode13-$p" "$entry" || fail "mode13-$p.desktop: no Icon=mode13-$p"
    # The class the window gets (tests/window_test.sh launcher reads it).
    grep -qx "StartupWMClass=mode13-$p" "$entry" || fail "mode13-$p.desktop: no StartupWMClass=mode13-$p"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    # The key's escapes (\\ is \), then the quoting of the Exec value, as a
    # desktop would split it; a reserved character is only in the prefix.
    exec_line=${exec_line//\\\\/\\}
    eval "set -- $exec_line"
    [ "$1" = "$prefix/bin/mode13" ] && [ "$2" = "$p" ] && [ $# -eq 2 ] ||
        fail "mode13-$p.desktop: Exec runs '$*'"
    expect 0 "the Exec line of mode13-$p.desktop" env VGA_DISPLAY=none VGA_KEYS=3:x "$@"
done

for s in 48 64 128 256; do
    for p in $programs; do
        icon="$prefix/share/icons/hicolor/${s}x$s/apps/mode13-$p.png"
        [ -f "$icon" ] || continue
        pngcheck "$icon" >"$work/pngcheck" 2>&1 || fail "$(cat "$work/pngcheck")"
        grep -q "(${s}x$s, 32-bit RGB+alpha" "$work/pngcheck" || fail "$(cat "$work/pngcheck")"
    done
done

# The manual pages: man's own warnings (as lintian asks for them), then the
# README's settings, exit codes and hotkeys, read straight from its tables.
for page in "$prefix"/share/man/man1/{mode13,pt3}.1.gz; do
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
        >/dev/null 2>"$work/man-warnings" || fail "man cannot render $(basename "$page")"
    [ ! -s "$work/man-warnings" ] || fail "$(basename "$page") warnings: $(cat "$work/man-warnings")"
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b >"$work/man.txt"
    # It stands alone, and says the one version.
    ! grep -inE 'see [^.]*(README|section)|\(#' "$work/man.txt" ||
        fail "$(basename "$page") points into the README"
    while IFS= read -r heading; do
        ! grep -qiF "see $heading" "$work/man.txt" || fail "$(basename "$page") points to the README's '$heading'"
    done < <(sed -n 's/^##* //p' "$source_dir/README.md" "$source_dir"/docs/*.md | tr -d '`')
    grep -q "mode13 $version" "$work/man.txt" || fail "$(basename "$page") does not say mode13 $version"
done
grep -q '^ *mode13 pt3 info file$' "$work/man.txt" || fail "pt3(1) has no synopsis of info"
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man1/mode13.1.gz" 2>/dev/null | col -b >"$work/man.txt"
grep -q '^ *mode13 --version$' "$work/man.txt" || fail "the man page's synopsis has no --version"
for f in --fullscreen --scale=mode --record=path --display=kind --terminal=kind --stats --pace=kind \
    '~/.config/mode13/settings' mode13_libretro.so 'pt3(1)'; do
    grep -qF -- "$f" "$work/man.txt" || fail "the man page does not name $f"
done
hotkeys=$(sed -n '/^## Hotkeys/,/^#/p' "$source_dir/README.md" | sed -n 's/^| \([^|]*[^ |]\) | .*/\1/p' | grep -v '^key$')
[ -n "$hotkeys" ] || fail "no hotkeys found in the README's table"
while IFS= read -r k; do grep -q "^ *$k\b" "$work/man.txt" || fail "the man page has no hotkey '$k'"; done <<<"$hotkeys"
settings=$(sed -n '/^## Settings/,/^#/p' "$source_dir/README.md" | sed -n 's/^| `\(VGA_[A-Z_]*\)` |.*/\1/p')
[ -n "$settings" ] || fail "no settings found in the README's table"
for v in $settings; do grep -q "^ *$v\$" "$work/man.txt" || fail "the man page has no setting $v"; done
codes=$(sed -n '/^### Exit codes/,/^#/p' "$source_dir/README.md" | sed -n 's/^| \([^|]*[^ |]\) | .*/\1/p' | grep -v '^code$')
[ -n "$codes" ] || fail "no exit codes found in the README's table"
while IFS= read -r c; do grep -qF -- "$c" "$work/man.txt" || fail "the man page has no exit code '$c'"; done <<<"$codes"
for p in $programs; do grep -q "^ *$p\b" "$work/man.txt" || fail "the man page has no program $p"; done

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "installed into '$prefix': launcher, $(echo $programs | wc -w) programs, desktop entries, icons and manual page checked"
