# What the tests of `mode13 dev` share: the kit installed alone into a
# scratch prefix, a project of mode13 new, and its window's picture read
# back with xwd and ImageMagick. Needs $work, $build_dir and $source_dir.
#   new_solid_project    the kit first on PATH and the project solid of
#                        mode13 new in $work: `prefix`, `project`, `effect`
#                        (its source)
#   fail MESSAGE...      the test fails at once, showing the end of what the
#                        session said ($work/log)
#   pixel X Y            the colour of pixel X Y of the window $window, RRGGBB
#   centre               the colour at the middle of the 960x720 window
#   centre_is RRGGBB, wait_centre RRGGBB
#                        whether it is that colour; waiting for it, after a
#                        build ($build_patience seconds)
#   in_log TEXT [LOG], wait_log TEXT [LOG]
#                        whether the log ($work/log) has a line with TEXT;
#                        waiting for one, after a build
#   notice_shown [TOP]   whether the notice band is at the foot of the
#                        window, rows TOP (690) to TOP + 30: black with white
#                        letters; the colours seen in $work/band
. "$source_dir/tests/support/kit.sh"
. "$source_dir/tests/support/wait.sh"

# How long a build (CMake's configure, the compiler) may take on a machine
# with every core busy.
build_patience=180

new_solid_project() {
    install_kit "$work" "$build_dir"
    export PATH="$prefix/bin:$PATH"
    (cd "$work" && mode13 new solid >/dev/null)
    project="$work/solid"
    effect="$project/solid.cpp"
}

fail() {
    echo "FAIL: $*"
    [ -s "$work/log" ] && { echo "the session said:"; sed 's/^/    /' "$work/log" | tail -n 30; }
    exit 1
}

pixel() {
    xwd -id "$window" -silent 2>/dev/null | convert xwd:- -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1
}
centre() { pixel 480 300; }
centre_is() { [ "$(centre)" = "$1" ]; }
wait_centre() { wait_until "$build_patience" centre_is "$1"; }

in_log() { grep -q -- "$1" "${2:-$work/log}"; }
wait_log() { wait_until "$build_patience" in_log "$@"; }

notice_shown() {
    xwd -id "$window" -silent | convert xwd:- -crop "960x30+0+${1:-690}" -depth 8 -unique-colors txt:- |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | sort >"$work/band"
    [ "$(tr '\n' ' ' <"$work/band")" = "000000 FFFFFF " ]
}
