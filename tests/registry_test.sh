#!/usr/bin/env bash
# The registry of programs: the README's table of programs says what it says;
# a faulty entry (each key left out in turn, values of the wrong form, a
# library no folder makes) stops the configure with one line naming the file,
# the line, the entry and what is wrong, and ./mode13 list says the same.
#   registry_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

diff <(sh "$source_dir/dist/readme_tables.sh" programs "$source_dir/README.md") \
    <(sh "$source_dir/programs/registry.sh" usage description) >"$work/diff" ||
    fail "the README's table of programs differs from programs/registry.txt (< README, > registry):
$(cat "$work/diff")"

tree="$work/tree"
mkdir -p "$tree"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./web/node_modules \
    --exclude=./out --exclude=./docs -cf - . | tar -C "$tree" -xf -
registry="$tree/programs/registry.txt"
cp "$registry" "$work/registry.txt"
# The line of `key` in the entry [plasma2x1], and of the entry itself.
entry_line=$(grep -n '^\[plasma2x1\]$' "$work/registry.txt" | cut -d: -f1)
key_line() { awk -v from="$entry_line" -v key="$1" 'NR > from && $1 == key { print NR; exit }' "$work/registry.txt"; }

# configure_fails WHAT EXPECTED [LIST]: the configure of $tree fails, and its
# output has the line EXPECTED; ./mode13 list fails with it too, unless LIST
# is "lists" (a fault that only the build's targets show).
configure_fails() {
    local what=$1 expected=$2 list=${3:-fails} status=0
    rm -rf "$tree/build"
    cmake -S "$tree" -B "$tree/build" -G Ninja >"$work/log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        fail "$what: the configure went through"
    elif ! grep -qF -- "$expected" "$work/log"; then
        fail "$what: the configure does not say '$expected':
$(grep -A3 'Error' "$work/log" | head -n 8)"
    fi
    [ "$list" = fails ] || return 0
    status=0
    "$tree/mode13" list >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -ne 0 ] || fail "$what: ./mode13 list went through"
    grep -qF -- "$expected" "$work/err" || fail "$what: ./mode13 list does not say '$expected': $(cat "$work/err")"
}

# Each key left out of one entry.
for key in library effect mode argument description icon preview; do
    sed "$(key_line "$key")d" "$work/registry.txt" >"$registry"
    configure_fails "no $key" "registry.txt:$entry_line: [plasma2x1] has no $key ("
done

# Values of the wrong form: key | value | what the line says.
while IFS='|' read -r key value says; do
    sed "$(key_line "$key")s/=.*/= $value/" "$work/registry.txt" >"$registry"
    configure_fails "$key = $value" "registry.txt:$(key_line "$key"): [plasma2x1] $says"
done <<'CASES'
mode|fancy|mode "fancy" is neither direct nor bgi
argument|files|argument "files" is neither none nor FILE
icon|0|icon "0" is not a frame number
preview|105:x|preview "105:x" is not "KEYS from FRAME"
effect|plasma2x1|effect "plasma2x1" is not NAMESPACE::NAME
CASES

# A name twice; a launcher's word as a name.
{ cat "$work/registry.txt"; sed -n "$entry_line,\$p" "$work/registry.txt"; } >"$registry"
configure_fails "a name twice" "[plasma2x1] comes twice"
sed "${entry_line}s/.*/[list]/" "$work/registry.txt" >"$registry"
configure_fails "the name list" "[list] is a word of the launcher's"

# The reader itself, on faults at the edges: every word of the launchers and
# CMake's own target names as a name, a description a terminal would act
# on, a fault in the last entry, and a registry with CRLF line ends.
reader_fails() { # WHAT EXPECTED: registry.sh on $registry fails with the line EXPECTED
    local status=0
    sh "$tree/programs/registry.sh" -f "$registry" name >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "$1: registry.sh exit code $status, expected 1"
    [ "$(cat "$work/err")" = "$registry:$2" ] || fail "$1: registry.sh says '$(cat "$work/err")', expected '$registry:$2'"
}
for word in help list pt3 run reel new dev test web retroarch share bench gallery fuzz package; do
    sed "${entry_line}s/.*/[$word]/" "$work/registry.txt" >"$registry"
    reader_fails "the name $word" "$entry_line: [$word] is a word of the launcher's, not a program name"
done
for word in all install preinstall clean edit_cache rebuild_cache package_source list_install_components; do
    sed "${entry_line}s/.*/[$word]/" "$work/registry.txt" >"$registry"
    reader_fails "the name $word" "$entry_line: [$word] is a target name CMake keeps for itself, not a program name"
done
# C1 NEL, the right-to-left override, a line separator, an isolate.
for bytes in '\302\205' '\302\237' '\342\200\256' '\342\200\250' '\342\201\246'; do
    sed "$(key_line description)s/=.*/= a $(printf "$bytes")b/" "$work/registry.txt" >"$registry"
    reader_fails "a description with $bytes" \
        "$(key_line description): [plasma2x1] description is empty or holds a control character or a semicolon"
done
# Just outside those ranges: shown as they are.
for bytes in '\302\240' '\342\200\247' '\342\200\257' '\342\201\245' '\342\201\252'; do
    sed "$(key_line description)s/=.*/= a $(printf "$bytes")b/" "$work/registry.txt" >"$registry"
    sh "$tree/programs/registry.sh" -f "$registry" name >/dev/null 2>"$work/err" ||
        fail "a description with $bytes is refused: $(cat "$work/err")"
done
# The last entry is checked as the others are: its last line, the preview, left out.
last_line=$(grep -n '^\[' "$work/registry.txt" | tail -n1 | cut -d: -f1)
last_name=$(sed -n "${last_line}s/^\[\(.*\)\]$/\1/p" "$work/registry.txt")
tail -n1 "$work/registry.txt" | grep -q '^preview *=' || fail "the registry's last line is no preview"
sed '$d' "$work/registry.txt" >"$registry"
reader_fails "the last entry without its preview" \
    "$last_line: [$last_name] has no preview (the gallery preview's keys and first frame)"
# CRLF line ends read as LF ones.
sed 's/$/\r/' "$work/registry.txt" >"$registry"
diff <(sh "$tree/programs/registry.sh" -f "$work/registry.txt" usage description library mode argument icon preview) \
    <(sh "$tree/programs/registry.sh" -f "$registry" usage description library mode argument icon preview) >"$work/diff" 2>&1 ||
    fail "a registry with CRLF line ends reads differently: $(cat "$work/diff")"
# Through the configure too: CMake's own name as a program stops it with the line.
sed "${entry_line}s/.*/[test]/" "$work/registry.txt" >"$registry"
configure_fails "the name test" "registry.txt:$entry_line: [test] is a word of the launcher's"

# A library that no folder under effects/ makes: found once the folders are read.
sed "$(key_line library)s/=.*/= tunnel_effect/" "$work/registry.txt" >"$registry"
configure_fails "library = tunnel_effect" \
    "[plasma2x1] names the library tunnel_effect, which no folder under effects/ makes" lists

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "the README's table is the registry's; every faulty entry stops the configure with its line"
