#!/bin/sh
# Reads the registry of programs (registry.txt beside this script, or FILE),
# checks every entry and prints the fields asked for, tab-separated, one
# program a line in the registry's order. CMake, ./mode13, the tests and the
# benchmarks all read the registry through this.
#   registry.sh [-f FILE] FIELD...
# FIELD: a key of the registry (name library effect mode argument description
# icon preview), or usage ("spin3d [FILE]"), keys and from (the preview's
# VGA_KEYS and its first frame kept).
# A faulty registry: one line "FILE:LINE: what is wrong" on standard error,
# exit code 1.
set -eu

registry="$(dirname "$0")/registry.txt"
if [ "${1:-}" = -f ]; then
    [ $# -ge 2 ] || { echo "usage: registry.sh [-f FILE] FIELD..." >&2; exit 2; }
    registry=$2
    shift 2
fi
[ $# -ge 1 ] || { echo "usage: registry.sh [-f FILE] FIELD..." >&2; exit 2; }
[ -r "$registry" ] || { echo "$registry: cannot be read" >&2; exit 1; }

# Bytes, whatever the caller's locale: the checks of descriptions are bytes of UTF-8.
LC_ALL=C
export LC_ALL
exec awk -v file="$registry" -v wanted="$*" '
BEGIN {
    nkeys = split("library effect mode argument description icon preview", keys, " ")
    meaning["library"] = "the CMake target of its effect"
    meaning["effect"] = "the runner::Effect it runs"
    meaning["mode"] = "direct or bgi"
    meaning["argument"] = "none or FILE"
    meaning["description"] = "what it shows"
    meaning["icon"] = "the frame its icon is drawn from"
    meaning["preview"] = "the gallery preview'"'"'s keys and first frame"
    for (k = 1; k <= nkeys; k++) known[keys[k]] = 1
    # Names the launchers take as their own words (the installed one and
    # ./mode13), and the target names CMake keeps for itself.
    split("help list pt3 run reel new dev test web retroarch share bench gallery fuzz package", words, " ")
    for (k in words) reserved[words[k]] = "a word of the launcher'"'"'s"
    split("all install preinstall clean edit_cache rebuild_cache package_source list_install_components", words, " ")
    for (k in words) reserved[words[k]] = "a target name CMake keeps for itself"
    # What a terminal would act on in a description, as bytes of UTF-8: C1
    # controls, the line and paragraph separators and bidirectional
    # embeddings and overrides (U+2028..U+202E), the isolates (U+2066..U+2069).
    unshown = sprintf("%c[%c-%c]|%c%c[%c-%c]|%c%c[%c-%c]", 194, 128, 159,
                      226, 128, 168, 174, 226, 129, 166, 169)
    nfields = split(wanted, fields, " ")
    for (f = 1; f <= nfields; f++)
        if (!(fields[f] in known) && fields[f] !~ /^(name|usage|keys|from)$/) {
            print "registry.sh: no field \"" fields[f] "\"" > "/dev/stderr"; status = 2; exit 2
        }
    n = 0; open = 0
}
function fault(text) {
    print file ":" FNR ": " text > "/dev/stderr"
    status = 1
    exit 1
}
function check(value, key) {
    if (key == "library" && value !~ /^[A-Za-z_][A-Za-z0-9_]*$/)
        fault("[" name[n] "] library \"" value "\" is not a CMake target name")
    if (key == "effect" && value !~ /^[A-Za-z_][A-Za-z0-9_]*::[A-Za-z_][A-Za-z0-9_]*$/)
        fault("[" name[n] "] effect \"" value "\" is not NAMESPACE::NAME")
    if (key == "mode" && value !~ /^(direct|bgi)$/)
        fault("[" name[n] "] mode \"" value "\" is neither direct nor bgi")
    if (key == "argument" && value !~ /^(none|FILE)$/)
        fault("[" name[n] "] argument \"" value "\" is neither none nor FILE")
    if (key == "description" && (value == "" || value ~ /[;\001-\037\177]/ || value ~ unshown))
        fault("[" name[n] "] description is empty or holds a control character or a semicolon")
    if (key == "icon" && value !~ /^[1-9][0-9]*$/)
        fault("[" name[n] "] icon \"" value "\" is not a frame number (1, 2, ...)")
    if (key == "preview" && value !~ /^[0-9]+:[^ ]+ from [0-9]+$/)
        fault("[" name[n] "] preview \"" value "\" is not \"KEYS from FRAME\", as in \"150:x from 40\"")
}
# The entry just read has every key.
function close_entry(    k) {
    if (!open) return
    for (k = 1; k <= nkeys; k++)
        if (!((n, keys[k]) in value)) {
            FNR = start[n]
            fault("[" name[n] "] has no " keys[k] " (" meaning[keys[k]] ")")
        }
    open = 0
}
{ sub(/\r$/, "") }
/^[ \t]*(#|$)/ { next }
/^\[/ {
    close_entry()
    if ($0 !~ /^\[[a-z][a-z0-9_]*\][ \t]*$/)
        fault("\"" $0 "\" is not [name], a lower-case C identifier")
    program = $0
    sub(/^\[/, "", program); sub(/\][ \t]*$/, "", program)
    if (program in seen) fault("[" program "] comes twice")
    if (program in reserved) fault("[" program "] is " reserved[program] ", not a program name")
    seen[program] = 1
    name[++n] = program; start[n] = FNR; open = 1
    next
}
{
    if (!open) fault("\"" $0 "\" comes before the first [name]")
    if ($0 !~ /^[a-z]+[ \t]*=/) fault("\"" $0 "\" is not \"key = value\"")
    key = $0; sub(/[ \t]*=.*/, "", key)
    text = $0; sub(/^[^=]*=[ \t]*/, "", text); sub(/[ \t]+$/, "", text)
    if (!(key in known)) fault("[" name[n] "] has the unknown key \"" key "\"")
    if ((n, key) in value) fault("[" name[n] "] has " key " twice")
    check(text, key)
    value[n, key] = text
}
END {
    if (status) exit status
    close_entry()
    if (n == 0) { FNR = 0; fault("names no program") }
    if (status) exit status
    for (p = 1; p <= n; p++) {
        line = ""
        for (f = 1; f <= nfields; f++) {
            field = fields[f]
            if (field == "name") text = name[p]
            else if (field == "usage")
                text = name[p] (value[p, "argument"] == "FILE" ? " [FILE]" : "")
            else if (field == "keys") { text = value[p, "preview"]; sub(/ .*/, "", text) }
            else if (field == "from") { text = value[p, "preview"]; sub(/.* /, "", text) }
            else text = value[p, field]
            line = line (f > 1 ? "\t" : "") text
        }
        print line
    }
}
' "$registry"
