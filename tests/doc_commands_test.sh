#!/usr/bin/env bash
# Every command in a ```sh block of README.md and docs/*.md, run as written
# from the folder it is written for: a page's blocks in order, in one scratch
# folder where ./mode13 is the repository's (so the files a command names are
# made there, not in the repository), headless and short unless the line says
# otherwise. A command this test does not run must be in the table below with
# the test or reason that covers it, so a new example can't go unchecked.
#   doc_commands_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail

source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Commands not run here: each pattern (a bash glob over the line) and why.
not_run=(
    './mode13 test*'                      # what CI runs: the whole suite, this test among it
    './mode13 web*'                       # the page tests build and serve the pages
    './mode13 windows'                    # the windows suite builds the Windows programs
    './mode13 retroarch*'                 # retroarch_test.sh runs RetroArch with the core
    'retroarch -L *'                      # retroarch_test.sh, the same command
    'cmake --preset release && cmake --build build' # how every build here is made
    'cmake --preset web && cmake --build build-web' # web_by_hand_test.sh, in a fresh copy
    'cmake --build build && cmake --install build --prefix *' # install_test.sh
    'sudo cmake --install build --prefix /usr*' # install_test.sh, into a scratch prefix
    'cmake --preset asan && *'            # the sanitizer suite: a whole second build
    'cd * && mode13 dev'                  # runs until closed: dev_test.sh runs it under Xvfb
    'mode13 web *'                        # serves until ended: kit_surfaces_test.sh page
    'mode13 retroarch *'                  # kit_surfaces_test.sh core, under Xvfb
    'mode13 share *'                      # kit_surfaces_test.sh share
)

# The installed launcher's commands (docs/install.md) run against an
# installation into a scratch prefix.
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }

# Fixtures the examples name: a point file of the reader's own, and a model
# to convert (a tetrahedron as OBJ and STL).
fixtures() {
    cp "$build_dir/bin/KOCKA5.PT3" "$1/my.pt3"
    printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n' >"$1/my-model.obj"
    cp "$1/my-model.obj" "$1/teapot.obj"
    {
        echo 'solid t'
        for f in '0 0 0 1 0 0 0 1 0' '0 0 0 1 0 0 0 0 1' '0 0 0 0 1 0 0 0 1' '1 0 0 0 1 0 0 0 1'; do
            set -- $f
            printf 'facet normal 0 0 0\nouter loop\nvertex %s %s %s\nvertex %s %s %s\nvertex %s %s %s\nendloop\nendfacet\n' "$@"
        done
        echo 'endsolid t'
    } >"$1/lowpoly.stl"
}

# Runs one line in folder $2: headless and five frames long unless it says
# otherwise; a terminal display gets a pseudo-terminal, and xterm's -e
# command is run as xterm would, in one.
run_line() {
    local line=$1 folder=$2 command=$1 env=(VGA_DISPLAY=none VGA_KEYS=5:x)
    [[ "$line" == xterm\ *\ -e\ * ]] && command=${line##* -e } && env+=(VGA_DISPLAY=terminal)
    [[ "$command" == *VGA_DISPLAY=terminal* ]] && env+=(VGA_DISPLAY=terminal)
    (
        cd "$folder" &&
            env -u DISPLAY -u WAYLAND_DISPLAY "${env[@]}" TERM=xterm-256color MANPAGER=cat PAGER=cat \
                PATH="$prefix/bin:$PATH" MANPATH="$prefix/share/man" MODE13_BUILD_DIR="$build_dir" \
                timeout 120 script -qefc "$command" /dev/null </dev/null
    ) >"$work/out" 2>&1
}

pages=("$source_dir/README.md" "$source_dir"/docs/*.md)
ran=0
for page in "${pages[@]}"; do
    folder="$work/$(basename "$page" .md)"
    mkdir -p "$folder"
    fixtures "$folder"
    printf '#!/bin/sh\nexec "%s/mode13" "$@"\n' "$source_dir" >"$folder/mode13"
    chmod +x "$folder/mode13"
    while IFS= read -r line; do
        line=${line%%  #*}
        line=${line%"${line##*[![:space:]]}"}
        [[ -z "$line" || "$line" == \#* ]] && continue
        skip=
        for pattern in "${not_run[@]}"; do
            # shellcheck disable=SC2053
            [[ "$line" == $pattern ]] && skip=1 && break
        done
        [ -n "$skip" ] && continue
        ran=$((ran + 1))
        if ! run_line "$line" "$folder"; then
            fail "${page#"$source_dir/"}: '$line' failed:"
            sed 's/^/    /' "$work/out" | head -20 >&2
        fi
    done < <(awk '/^```sh$/ { block = 1; next } /^```/ { block = 0 } block' "$page")
done

[ "$ran" -gt 0 ] || fail "no documented command was run"
echo "$ran documented commands run"
[ "$failures" -eq 0 ]
