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
expected=(bin/mode13 share/man/man1/mode13.1.gz share/doc/mode13/README.md
          share/doc/mode13/copyright share/mode13/VGA256.BGI share/mode13/KOCKA5.PT3
          lib/mode13/pt3 lib/mode13/mode13_window.so lib/mode13/mode13_video.so)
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

check_launcher "$prefix/bin/mode13" "$work"
# A video from the installed package: the programs find the recorder module
# beside them, whatever folder they are started from.
(cd "$work" && VGA_DISPLAY=none VGA_KEYS=20:x VGA_RECORD=installed.mkv "$prefix/bin/mode13" fire2x2) ||
    fail "the installed fire2x2 could not record a video"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/installed.mkv")
[ "$frames" = 20 ] || fail "the installed fire2x2 recorded '$frames' frames, not 20"
diff <("$source_dir/mode13" list) <("$prefix/bin/mode13" list) >/dev/null ||
    fail "./mode13 list and the installed mode13 list differ"

# Desktop entries: valid, for the menu, and their Exec line starts the launcher.
for p in $programs; do
    entry="$prefix/share/applications/mode13-$p.desktop"
    [ -f "$entry" ] || continue
    desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "mode13-$p.desktop: $(cat "$work/validate")"
    [ ! -s "$work/validate" ] || fail "mode13-$p.desktop: $(cat "$work/validate")"
    grep -qx "Terminal=false" "$entry" || fail "mode13-$p.desktop: not Terminal=false"
    grep -qx "Icon=mode13-$p" "$entry" || fail "mode13-$p.desktop: no Icon=mode13-$p"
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

# The manual page: man's own warnings (as lintian asks for them), then the
# README's settings and exit codes, read straight from its tables.
page="$prefix/share/man/man1/mode13.1.gz"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
    >/dev/null 2>"$work/man-warnings" || fail "man cannot render the page"
[ ! -s "$work/man-warnings" ] || fail "man page warnings: $(cat "$work/man-warnings")"
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b >"$work/man.txt"
settings=$(sed -n '/^## Settings/,/^#/p' "$source_dir/README.md" | sed -n 's/^| `\(VGA_[A-Z_]*\)` |.*/\1/p')
[ -n "$settings" ] || fail "no settings found in the README's table"
for v in $settings; do grep -q "^ *$v\$" "$work/man.txt" || fail "the man page has no setting $v"; done
codes=$(sed -n '/^### Exit codes/,/^#/p' "$source_dir/README.md" | sed -n 's/^| \([^|]*[^ |]\) | .*/\1/p' | grep -v '^code$')
[ -n "$codes" ] || fail "no exit codes found in the README's table"
while IFS= read -r c; do grep -qF -- "$c" "$work/man.txt" || fail "the man page has no exit code '$c'"; done <<<"$codes"
for p in $programs; do grep -q "^ *$p\b" "$work/man.txt" || fail "the man page has no program $p"; done

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "installed into '$prefix': launcher, $(echo $programs | wc -w) programs, desktop entries, icons and manual page checked"
