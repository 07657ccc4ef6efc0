#!/bin/sh
# The README's tables are where the settings and the exit codes are written
# down; this takes them from there, so that the manual page says what the
# README says. The programs come from their registry (programs/registry.sh),
# which the README's table of programs is checked against.
#   readme_tables.sh programs README            the README's table of programs,
#                                               "usage<TAB>what it shows", one a line
#   readme_tables.sh manpage README PAGE VERSION PROGRAMS
#       PAGE (roff) with its lines @SETTINGS@, @EXIT_CODES@ and @HOTKEYS@
#       replaced by the README's tables, @PROGRAMS@ by the file PROGRAMS ("usage<TAB>what it
#       shows", one a line) and @VERSION@ by VERSION
set -eu

case "${1:-}" in
programs) [ $# -eq 2 ] ;;
manpage) [ $# -eq 5 ] ;;
*) false ;;
esac || {
    echo "usage: readme_tables.sh programs README | manpage README PAGE VERSION PROGRAMS" >&2
    exit 2
}

exec awk -v mode="$1" -v readme="$2" -v version="${4:-}" -v programs="${5:-}" '
function replace_all(s, from, to,    out, i) {
    out = ""
    while ((i = index(s, from)) > 0) {
        out = out substr(s, 1, i - 1) to
        s = substr(s, i + length(from))
    }
    return out s
}
# Markdown inline marks: `code` and **strong** become bold (or plain), and a
# link [text](target) its text.
function inline(s, roff,    out, text) {
    out = ""
    while (match(s, /`[^`]*`|\*\*[^*]+\*\*|\[[^]]*\]\([^)]*\)/)) {
        text = substr(s, RSTART, RLENGTH)
        if (text ~ /^`/) text = substr(text, 2, length(text) - 2)
        else if (text ~ /^\*/) text = substr(text, 3, length(text) - 4)
        else { sub(/\]\(.*/, "", text); text = substr(text, 2); out = out substr(s, 1, RSTART - 1) text; s = substr(s, RSTART + RLENGTH); continue }
        out = out substr(s, 1, RSTART - 1) (roff ? "\\fB" text "\\fR" : text)
        s = substr(s, RSTART + RLENGTH)
    }
    return out s
}
function roff_text(s) {
    # The page stands alone: a pointer to a page or section of the
    # documentation goes ("... (see [Pause](docs/window.md#pause))",
    # "; see [...](...)", " See [...](...).").
    gsub(/ \(see \[[^]]*\]\([^)]*\)\)/, "", s)
    gsub(/[,;] see \[[^]]*\]\([^)]*\)/, "", s)
    gsub(/ See \[[^]]*\]\([^)]*\)\./, "", s)
    s = replace_all(s, "\\", "\\e")
    s = replace_all(s, "-", "\\-")
    s = inline(s, 1)
    if (s ~ /^[.\047]/) s = "\\&" s
    return s
}
# Reads the first table after the heading line `heading` into cell[row, 1..]
# (its header into head[1..], its number of columns into columns); returns
# the number of rows (header and rule left out).
function table(heading,    line, in_section, started, n, cells, k, c) {
    n = 0; in_section = 0; started = 0
    while ((getline line < readme) > 0) {
        if (!in_section) { if (line == heading) in_section = 1; continue }
        if (line ~ /^\|/) {
            started++
            if (started == 2) continue
            line = replace_all(line, "\\|", "\001")
            sub(/^\| */, "", line); sub(/ *\|$/, "", line)
            k = split(line, cells, / *\| */)
            if (started == 1) {
                columns = k
                for (c = 1; c <= k; c++) head[c] = cells[c]
                continue
            }
            n++
            for (c = 1; c <= columns; c++) cell[n, c] = replace_all(cells[c], "\001", "|")
        } else if (started) break
        else if (line ~ /^#/) break
    }
    close(readme)
    if (n == 0) { print "readme_tables.sh: no table under \"" heading "\" in " readme > "/dev/stderr"; exit 1 }
    return n
}
# Two columns: the second describes the first. More: each further column
# is said with its heading ("window: ...; page: ..."), a bare dash left out.
function roff_table(heading,    n, r, c, text) {
    n = table(heading)
    for (r = 1; r <= n; r++) {
        print ".TP"
        print (cell[r, 1] ~ /^`/ ? roff_text(cell[r, 1]) : "\\fB" roff_text(cell[r, 1]) "\\fR")
        if (columns <= 2) { print roff_text(cell[r, 2]); continue }
        text = ""
        for (c = 2; c <= columns; c++)
            if (cell[r, c] != "\342\200\224" && cell[r, c] != "")
                text = text (text == "" ? "" : "; ") head[c] ": " cell[r, c]
        print roff_text(text)
    }
}
function roff_programs(    line, cells) {
    while ((getline line < programs) > 0) {
        split(line, cells, "\t")
        print ".TP"
        print "\\fB" roff_text(cells[1]) "\\fR"
        print roff_text(cells[2])
    }
    close(programs)
}
BEGIN {
    if (mode == "programs") {
        n = table("## The programs")
        for (r = 1; r <= n; r++) print inline(cell[r, 1], 0) "\t" inline(cell[r, 2], 0)
        exit 0
    }
}
mode == "manpage" {
    if ($0 == "@PROGRAMS@") roff_programs()
    else if ($0 == "@SETTINGS@") roff_table("## Settings")
    else if ($0 == "@EXIT_CODES@") roff_table("### Exit codes")
    else if ($0 == "@HOTKEYS@") roff_table("## Hotkeys")
    else print replace_all($0, "@VERSION@", version)
}
' "${3:-/dev/null}"
