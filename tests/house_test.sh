#!/usr/bin/env bash
# The house's rules, read off the sources and the build:
# - no source file is compiled into two targets (compile_commands.json);
# - no target's include directories name another folder of the tree (a
#   target reaches another room's headers by linking that room's target);
# - the PC includes nothing above it: every header a file of platform/pc/
#   includes is the PC's own (in its folder, or written by its build beside
#   its objects), or write_all's, the one library below it;
# - no target links another through a generator expression reading a
#   target's property (a product's host, say), and the link graph CMake
#   draws has no loop and no arrow from the PC but to its settings, isa and
#   write_all;
# - each port is one room: platform/ holds no file named for a port and
#   includes no port's header, but the dev session's one seam.
#   house_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

twice=$(python3 - "$build_dir/compile_commands.json" <<'PY'
import collections, json, sys
counts = collections.Counter(entry["file"] for entry in json.load(open(sys.argv[1])))
print("\n".join(f"{file} ({n} times)" for file, n in sorted(counts.items()) if n > 1))
PY
)
[ -z "$twice" ] || fail "compiled into more than one target:
$twice"

# Every COMMAND(...) call of the tree's CMake files, each joined onto one
# line as FILE:LINE: CALL.
calls_of() {
    find "$source_dir" \( -name 'build*' -o -name node_modules -o -name .git \) -prune -o \
        \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 |
        xargs -0 awk -v command="$1" '
            index($0, command "(") { call = ""; inside = 1 }
            inside { call = call " " $0; if (index($0, ")")) { print FILENAME ":" FNR ":" call; inside = 0 } }'
}

reaching=$(calls_of target_include_directories | grep -E '\$\{(PROJECT|CMAKE)_SOURCE_DIR\}|\.\./' || true)
[ -z "$reaching" ] || fail "include directories that name another folder:
$reaching"

pc="$source_dir/platform/pc"
up=""
while IFS= read -r -d '' file; do
    while IFS= read -r header; do
        [ -e "$pc/$header" ] || [ -e "$pc/internal/$header" ] || [ -e "$build_dir/platform/pc/$header" ] ||
            [ -e "$source_dir/platform/write_all/$header" ] ||
            up+="${file#"$source_dir/"} includes \"$header\""$'\n'
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$pc" -name '*.cpp' -print0 -o -name '*.h' -print0)
[ -z "$up" ] || fail "the PC includes headers from above it:
$up"

by_property=$(calls_of target_link_libraries | grep -F '$<TARGET_PROPERTY:' || true)
[ -z "$by_property" ] || fail "targets linked through a target's property:
$by_property"

# The link graph as CMake draws it, from a configure of its own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if cmake -S "$source_dir" -B "$work/build" "${generator[@]}" --graphviz="$work/graph/house.dot" \
    >"$work/configure.log" 2>&1; then
    loops=$(python3 - "$work/graph/house.dot" <<'PY'
import re, sys
names, edges = {}, {}
for line in open(sys.argv[1]):
    if m := re.match(r'\s*"(node\d+)" \[ label = "([^"]+)"', line):
        names[m[1]] = m[2]
    elif (m := re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)) and m[1] != m[2]:
        # (A test program's discovery, after its own build, is drawn as an arrow to itself.)
        edges.setdefault(m[1], set()).add(m[2])
graph = {names[a]: {names[b] for b in bs} for a, bs in edges.items()}
out = []
# A loop: a target that reaches itself.
for start in sorted(graph):
    seen, todo = set(), list(graph[start])
    while todo:
        t = todo.pop()
        if t == start:
            out.append(f"{start} reaches itself")
            break
        if t not in seen:
            seen.add(t)
            todo.extend(graph.get(t, ()))
below_pc = {"settings", "write_all", "isa", "Threads::Threads"}
out += [f"pc links {t}" for t in sorted(graph.get("pc", set()) - below_pc)]
print("\n".join(out))
PY
)
    [ -z "$loops" ] || fail "the link graph:
$loops"
else
    fail "the configure for the link graph failed: $(tail -n 5 "$work/configure.log")"
fi

# Each port one room: platform/ neither holds a port's files nor includes
# their headers, but for the display the native hosts list (dev_display.h).
named=$(cd "$source_dir/platform" && find . -type f | grep -E 'libretro|browser|dev_|_dev\.|win32|windows' || true)
[ -z "$named" ] || fail "files of platform/ named for a port:
$named"
reached=""
while IFS= read -r -d '' file; do
    while IFS= read -r header; do
        [ "$header" = dev_display.h ] && [[ $file == */platform/host/* ]] && continue
        for room in libretro web windows dev; do
            if [ -e "$source_dir/$room/$header" ]; then
                reached+="${file#"$source_dir/"} includes $room/$header"$'\n'
            fi
        done
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$source_dir/platform" -name '*.cpp' -print0 -o -name '*.h' -print0)
[ -z "$reached" ] || fail "platform/ includes a port's headers:
$reached"

[ "$failures" -eq 0 ] || exit 1
echo "no source compiled twice, no include directory naming another folder, nothing above the PC" \
    "included, no link loop, each port one room"
