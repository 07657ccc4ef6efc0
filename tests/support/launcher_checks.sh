# The installed launcher, run as a user would from a folder of their own:
# sourced by install_test.sh and package_test.sh, which call
#   check_launcher LAUNCHER SCRATCH_FOLDER VERSION
# with `registry` set to the registry's reader, programs/registry.sh.
# Each failed check is reported; `failures` counts them.
failures=0
. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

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
    local launcher=$1 scratch=$2 version=$3 names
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
        grep -q '^usage: mode13 \[run\] \[FLAGS...\] PROGRAM' "$out" || fail "$a: no usage on standard output"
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

    check_launch_rules "$launcher" "$version"
}

# What both launchers (the installed one and ./mode13) do alike:
#   check_launch_rules LAUNCHER VERSION
# the one grammar, --version, flags, the settings file, the caller's paths
# (with spaces, absolute, relative settings) and names shown visibly.
check_launch_rules() {
    local launcher=$1 version=$2 config a
    config="$caller/config"
    mkdir -p "$config/mode13"
    export XDG_CONFIG_HOME="$config"
    local headless=(env VGA_DISPLAY=none VGA_KEYS=3:x)

    expect 0 "--version" "$launcher" --version
    [ "$(cat "$out")" = "mode13 $version" ] || fail "--version says '$(cat "$out")', expected 'mode13 $version'"
    expect 0 "pt3 --version" "$launcher" pt3 --version
    [ "$(cat "$out")" = "mode13 $version" ] || fail "pt3 --version says '$(cat "$out")', expected 'mode13 $version'"
    for a in "run palrot" "palrot" "run --display=none palrot" "--display=none palrot"; do
        # shellcheck disable=SC2086
        expect 0 "the grammar: $a" "${headless[@]}" "$launcher" $a
    done
    # Both launchers alike: extra words, odd flags, the end of the flags,
    # flags after the program's name, a name that is no program.
    expect 2 "--version extra" "$launcher" --version extra
    grep -q '^usage:' "$err" || fail "--version extra: no usage"
    expect 2 "-V" "$launcher" -V
    grep -q "^mode13: no flag '-V'$" "$err" || fail "-V: '$(head -n1 "$err")'"
    expect 0 "-- palrot" "${headless[@]}" "$launcher" --display=none -- palrot
    expect 2 "a flag after the program's name" "${headless[@]}" "$launcher" palrot --fullscreen
    grep -q "^mode13: '--fullscreen' after the program's name: flags come before it, as in .*mode13 --fullscreen palrot$" "$err" ||
        fail "a flag after the program's name: '$(head -n1 "$err")'"
    expect 2 "the name frobnicate" "$launcher" frobnicate
    grep -q "^mode13: no program 'frobnicate'; the programs are:$" "$err" && grep -q '^palrot ' "$err" ||
        fail "frobnicate: the programs are not listed: $(head -n2 "$err")"
    # A display that does not answer is named.
    expect 78 "a display that does not answer" env -u WAYLAND_DISPLAY DISPLAY=:7931 VGA_DISPLAY=window \
        VGA_KEYS=3:x "$launcher" palrot
    grep -q "^VGA_DISPLAY: no window can open: the X display ':7931' did not answer (" "$err" ||
        fail "a display that does not answer: '$(cat "$err")'"
    expect 2 "run without a program" "$launcher" run
    grep -q '^usage:' "$err" || fail "run without a program: no usage"
    expect 2 "a name with control bytes" "$launcher" $'fire\e]0;x\a\xc2\x85'
    grep -qF "program 'fire\\x1b]0;x\\x07\\xc2\\x85'" "$err" ||
        fail "a name with control bytes is not shown visibly: $(od -c "$err" | head -n 3)"
    ! grep -q $'\e' "$err" || fail "an escape byte reached standard error"

    # Each flag sets its variable, over the environment's (refused) value.
    expect 0 "each flag over the environment" env VGA_DISPLAY=window VGA_SCALE=blurry \
        VGA_FULLSCREEN=2 VGA_STATS=x VGA_PACE=fast VGA_TERMINAL=vt100 VGA_KEYS=3:x \
        "$launcher" --display=none --scale=integer --fullscreen --stats --pace=none --terminal=blocks fire2x2
    grep -q '^stats: 3 retraces, ' "$err" || fail "--stats: no stats line: $(cat "$err")"
    # A refused value: the same one line, and 78, as the variable gives.
    local flag variable message
    while IFS='|' read -r flag variable; do
        expect 78 "$variable=${flag#*=}" "${headless[@]}" "$variable=${flag#*=}" "$launcher" fire2x2
        message=$(cat "$err")
        [[ "$message" == "$variable: '${flag#*=}' is not one of "* ]] || fail "$variable=${flag#*=}: '$message'"
        expect 78 "the flag $flag" "${headless[@]}" "$launcher" "$flag" fire2x2
        [ "$(cat "$err")" = "$message" ] || fail "the flag $flag: '$(cat "$err")', expected '$message'"
    done <<'CASES'
--scale=blurry|VGA_SCALE
--display=tv|VGA_DISPLAY
--terminal=vt100|VGA_TERMINAL
--pace=fast|VGA_PACE
CASES
    for flag in --frob --scale --scale= --stats=1 --fullscreen=0; do
        expect 2 "the flag $flag" "${headless[@]}" "$launcher" "$flag" fire2x2
        grep -q '^usage:' "$err" || fail "the flag $flag: no usage"
    done
    expect 0 "--record=flags/" "${headless[@]}" "$launcher" --record=flags/ fire2x2
    [ "$(ls "$caller/flags" 2>/dev/null | wc -l)" -eq 3 ] || fail "--record=flags/ did not record 3 frames into the caller's flags/"

    # The settings file: under the environment, which is under a flag.
    printf '# mine\n\nVGA_DISPLAY=none\nVGA_STATS=1\n' >"$config/mode13/settings"
    expect 0 "the settings file" env VGA_KEYS=3:x "$launcher" fire2x2
    grep -q '^stats: ' "$err" || fail "the settings file's VGA_STATS=1 was not taken"
    expect 0 "the environment over the settings file" env VGA_KEYS=3:x VGA_STATS=0 "$launcher" fire2x2
    [ ! -s "$err" ] || fail "VGA_STATS=0 did not win over the settings file: $(cat "$err")"
    expect 0 "a flag over both" env VGA_KEYS=3:x VGA_STATS=0 "$launcher" --stats fire2x2
    grep -q '^stats: ' "$err" || fail "--stats did not win over VGA_STATS=0"
    # A settings file that is no regular file is refused at once, by the
    # launcher as by the programs: a FIFO nobody writes, the zero device.
    rm -f "$config/mode13/settings"
    mkfifo "$config/mode13/settings"
    expect 78 "a FIFO as the settings file" timeout 20 env VGA_KEYS=3:x "$launcher" fire2x2
    [ "$(cat "$err")" = "$config/mode13/settings: cannot read the settings file: not a regular file" ] ||
        fail "a FIFO as the settings file: '$(cat "$err")'"
    rm -f "$config/mode13/settings"
    ln -s /dev/zero "$config/mode13/settings"
    expect 78 "/dev/zero as the settings file" timeout 20 env VGA_KEYS=3:x "$launcher" fire2x2
    grep -q ': cannot read the settings file: not a regular file$' "$err" ||
        fail "/dev/zero as the settings file: '$(cat "$err")'"
    rm -f "$config/mode13/settings"
    # A NUL in a value: refused, naming the line, by the launcher as by the programs.
    printf 'VGA_DISPLAY=none\nVGA_RECORD=out\0.gif\n' >"$config/mode13/settings"
    expect 78 "a NUL byte in the settings file" env VGA_KEYS=3:x "$launcher" fire2x2
    [ "$(cat "$err")" = "$config/mode13/settings:2: VGA_RECORD: 'out\\x00.gif' holds a NUL byte" ] ||
        fail "a NUL byte in the settings file: '$(cat "$err")'"
    printf 'VGA_DISPLAY=none\nVGA_PACE=fast\n' >"$config/mode13/settings"
    expect 78 "a bad line in the settings file" env VGA_KEYS=3:x "$launcher" fire2x2
    [ "$(cat "$err")" = "$config/mode13/settings:2: VGA_PACE: 'fast' is not one of real, none" ] ||
        fail "a bad line in the settings file: '$(cat "$err")'"
    rm "$config/mode13/settings"

    # Paths of the caller's: in a folder with a space, absolute, relative settings.
    mkdir -p "$caller/My Models" "$caller/shots"
    expect 0 "pt3 into My Models" "$launcher" pt3 make cube "My Models/cube.pt3" --points 50
    printf 'seven b' >"$caller/My Models/odd.pt3"
    cp "$caller/My Models/odd.pt3" "$caller/odd.pt3"
    local in_models=(env -C "$caller/My Models" VGA_DISPLAY=none VGA_KEYS=3:x)
    expect 0 "spin3d cube.pt3 in My Models" "${in_models[@]}" "$launcher" spin3d cube.pt3
    expect 0 "run spin3d cube.pt3 in My Models" "${in_models[@]}" "$launcher" run spin3d cube.pt3
    expect 100 "spin3d odd.pt3 in My Models" "${in_models[@]}" "$launcher" spin3d odd.pt3
    expect 100 "spin3d with an absolute path with a space" "${headless[@]}" "$launcher" spin3d "$caller/My Models/odd.pt3"
    expect 100 "spin3d with an absolute path" "${headless[@]}" "$launcher" spin3d "$caller/odd.pt3"
    expect 0 "an absolute VGA_RECORD" "${headless[@]}" VGA_RECORD="$caller/abs rec/" "$launcher" palrot
    [ "$(ls "$caller/abs rec" 2>/dev/null | wc -l)" -eq 3 ] || fail "VGA_RECORD=$caller/abs rec/ did not get 3 frames"
    expect 0 "a relative VGA_SCREENSHOT_DIR" "${headless[@]}" VGA_SCREENSHOT_DIR=shots "$launcher" palrot
    # A folder not there yet is made at the first save; a file is no folder.
    expect 0 "a relative VGA_SCREENSHOT_DIR that is missing" "${headless[@]}" VGA_SCREENSHOT_DIR=noshots "$launcher" palrot
    touch "$caller/shots.txt"
    expect 78 "a relative VGA_SCREENSHOT_DIR that is a file" "${headless[@]}" VGA_SCREENSHOT_DIR=shots.txt "$launcher" palrot
    [ "$(cat "$err")" = "VGA_SCREENSHOT_DIR: '$caller/shots.txt' is not a folder" ] ||
        fail "a relative VGA_SCREENSHOT_DIR is not the caller's: '$(cat "$err")'"
    unset XDG_CONFIG_HOME

    # The reel, a retrace a program: through all eight, spin3d and palrot
    # finding their files, into the caller's reel/, until a signal ends it.
    expect 2 "reel 1 2" "$launcher" reel 1 2
    rm -rf "$caller/reel"
    (cd "$caller" && exec env VGA_RECORD=reel/ "$launcher" --display=none reel 0.02) \
        >"$out" 2>"$err" </dev/null &
    local reel=$! status=0
    reel_ended() { ! kill -0 "$reel" 2>/dev/null; }
    reel_recorded_ten() { [ "$(ls "$caller/reel" 2>/dev/null | wc -l)" -ge 10 ] || reel_ended; }
    wait_until "$patience" reel_recorded_ten || true
    kill -TERM "$reel" 2>/dev/null || true
    if ! wait_until "$patience" reel_ended; then
        fail "reel 0.02: still running $patience s after SIGTERM"
        kill -KILL "$reel"
    fi
    wait "$reel" || status=$?
    [ "$status" -eq 143 ] || { fail "reel 0.02: exit code $status, expected 143"; sed 's/^/    stderr: /' "$err"; }
}
