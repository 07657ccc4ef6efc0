#!/usr/bin/env bash
# The house's rules, read off the sources and the build:
# - no source file is compiled into two targets (compile_commands.json);
# - no target's include directories name another folder of the tree (a
#   target reaches another room's headers by linking that room's target);
# - the PC includes nothing above it: every header a file of platform/pc/
#   includes is the PC's own (in its folder, or written by its build beside
#   its objects), or write_all's, the one library below it.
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

# Each target_include_directories(...) call, joined onto one line.
reaching=""
while IFS= read -r -d '' file; do
    calls=$(awk '/target_include_directories\(/ { call = ""; inside = 1 }
                 inside { call = call " " $0; if (index($0, ")")) { print FILENAME ":" FNR ":" call; inside = 0 } }' \
        "$file")
    reaching+=$(grep -E '\$\{(PROJECT|CMAKE)_SOURCE_DIR\}|\.\./' <<<"$calls" || true)
done < <(find "$source_dir" \( -name 'build*' -o -name node_modules -o -name .git \) -prune -o \
    \( -name CMakeLists.txt -o -name '*.cmake' \) -print0)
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

[ "$failures" -eq 0 ] || exit 1
echo "no source compiled twice, no include directory naming another folder, nothing above the PC included"
