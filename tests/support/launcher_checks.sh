# The installed launcher, run as a user would from a folder of their own:
# sourced by install_test.sh and package_test.sh, which call
#   check_launcher LAUNCHER SCRATCH_FOLDER
# with `registry` set to the registry's reader, programs/registry.sh.
# Each failed check is reported; `failures` counts them.
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect CODE DESCRIPTION COMMAND...: runs COMMAND in $caller, output in $out/$err.
expect() {
    local code=$1 what=$2 status=0
    shift 2
    (cd "$caller" && "$@") >"$out" 2>"$err" </dev/null || status=$?
    if [ "$status" -ne "$code" ]; then
        fail "$what: exit code $status, expected $code"
        sed 's/^/    stderr: /' "$err" | head -n 20
    fi
}

check_launcher() {
    local launcher=$1 scratch=$2 names
    caller="$scratch/caller"
    out="$scratch/out"
    err="$scratch/err"
    rm -rf "$caller"
    mkdir -p "$caller"
    local programs
    programs=$(sh "$registry" name | tr '\n' ' ')

    expect 0 "list" "$launcher" list
    names=$(awk '{print $1}' "$out" | tr '\n' ' ')
    [ "$names" = "$programs" ] || fail "list names '$names', expected '$programs'"
    grep -q '^fire2x1 .* hotter seeds$' "$out" || fail "list has no description of fire2x1"

    local a
    for a in help --help; do
        expect 0 "$a" "$launcher" "$a"
        grep -q '^usage: mode13 PROGRAM' "$out" || fail "$a: no usage on standard output"
    done
    expect 2 "no arguments" "$launcher"
    grep -q '^usage:' "$err" || fail "no arguments: no usage on standard error"
    for a in fire9x9 ../lib/mode13/fire2x2 /bin/true "fire2x2 "; do
        expect 2 "the name '$a'" "$launcher" "$a"
        grep -q '^palrot ' "$err" || fail "the name '$a': the programs are not listed"
    done

    for a in $programs; do
        expect 0 "$a, headless" env VGA_DISPLAY=none VGA_KEYS=5:x "$launcher" "$a"
        [ ! -s "$out" ] || fail "$a wrote to standard output: $(head -c 200 "$out")"
    done

    # Through a link of the user's own, the launcher still finds its files.
    ln -s "$launcher" "$scratch/linked-mode13"
    expect 0 "palrot through a symbolic link" env VGA_DISPLAY=none VGA_KEYS=5:x "$scratch/linked-mode13" palrot
    rm -f "$scratch/linked-mode13"

    # Relative paths are the caller's: the recording, spin3d's file, pt3's files.
    expect 0 "spin3d recording to rec/" env VGA_DISPLAY=none VGA_KEYS=5:x VGA_RECORD=rec/ "$launcher" spin3d
    [ "$(ls "$caller/rec" 2>/dev/null | tr '\n' ' ')" = "000001.png 000002.png 000003.png 000004.png 000005.png " ] ||
        fail "spin3d did not record 5 frames into the caller's rec/: $(ls "$caller" "$caller/rec" 2>&1 | tr '\n' ' ')"
    expect 0 "pt3 make" "$launcher" pt3 make cube my.pt3 --points 50
    [ "$(stat -c %s "$caller/my.pt3" 2>/dev/null)" = 300 ] || fail "pt3 did not write 50 points to the caller's my.pt3"
    expect 0 "spin3d my.pt3" env VGA_DISPLAY=none VGA_KEYS=5:x "$launcher" spin3d my.pt3
    printf 'seven b' >"$caller/odd.pt3"
    expect 100 "spin3d odd.pt3 (7 bytes)" env VGA_DISPLAY=none VGA_KEYS=5:x "$launcher" spin3d odd.pt3
    grep -q '^Runtime error 100 ' "$out" || fail "spin3d odd.pt3: no runtime error 100 on standard output"
    expect 2 "spin3d missing.pt3" env VGA_DISPLAY=none VGA_KEYS=5:x "$launcher" spin3d missing.pt3
}
