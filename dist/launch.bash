# How a program is started, shared by the installed launcher (mode13) and
# ./mode13 in the repository, so that both take the same
#   mode13 [run] [FLAGS...] PROGRAM [ARGS...]
# Sourced, it only defines functions. The one that sources it defines
#   program_table   the README's table of programs: "usage<TAB>what it shows"
#   usage_error     prints a line and the usage on standard error, exits 2
# and sets launch_programs (the folder of the programs and pt3) and
# launch_data (the folder of their data files, where they run).

# Each flag and the setting it sets for the one run: FLAG=VARIABLE:VALUE,
# where an empty VALUE is the one given after the flag's "=".
launch_flags=(
    --fullscreen=VGA_FULLSCREEN:1
    --scale=VGA_SCALE:
    --record=VGA_RECORD:
    --display=VGA_DISPLAY:
    --terminal=VGA_TERMINAL:
    --stats=VGA_STATS:1
    --pace=VGA_PACE:
)

# The settings file the programs read (see the README's Settings): the
# launcher only needs to know whether it names a screenshot folder.
launch_settings_file() {
    local config=${XDG_CONFIG_HOME:-}
    [[ "$config" == /* ]] || config=${HOME:+$HOME/.config}
    [ -n "$config" ] && printf '%s\n' "$config/mode13/settings"
}

# $1 fit for a one-line message, as the programs show names: every byte that
# is not part of a printable UTF-8 character (controls, C1 controls, line
# and paragraph separators, bidirectional marks, surrogates, stray or
# overlong bytes) as \xHH.
launch_visible() {
    local LC_ALL=C
    # Counted in bytes: the locale above has to be in force first.
    local text=$1 out="" i=0 n b length k c
    local -a bytes=()
    n=${#text}
    for ((k = 0; k < n; k++)); do printf -v c '%d' "'${text:k:1}"; bytes+=($((c & 255))); done
    while ((i < n)); do
        b=${bytes[i]}
        length=0
        if ((b >= 0x20 && b < 0x7F)); then
            length=1
        elif ((b >= 0xC2 && b <= 0xF4)); then
            ((b < 0xE0)) && length=2 || { ((b < 0xF0)) && length=3 || length=4; }
            for ((k = 1; k < length; k++)); do
                ((i + k < n && (bytes[i + k] & 0xC0) == 0x80)) || { length=0; break; }
            done
            if ((length > 0)); then
                local c1=${bytes[i + 1]} c2=${bytes[i + 2]:-0}
                # C1 controls; overlong forms; surrogates; beyond U+10FFFF;
                # U+2028..U+202E and U+2066..U+2069.
                if ((b == 0xC2 && c1 < 0xA0)) || ((b == 0xE0 && c1 < 0xA0)) ||
                    ((b == 0xED && c1 >= 0xA0)) || ((b == 0xF0 && c1 < 0x90)) ||
                    ((b == 0xF4 && c1 >= 0x90)) ||
                    ((b == 0xE2 && c1 == 0x80 && c2 >= 0xA8 && c2 <= 0xAE)) ||
                    ((b == 0xE2 && c1 == 0x81 && c2 >= 0xA6 && c2 <= 0xA9)); then
                    length=0
                fi
            fi
        fi
        if ((length == 0)); then
            printf -v c '\\x%02x' "$b"
            out+=$c
            i=$((i + 1))
        else
            out+=${text:i:length}
            i=$((i + length))
        fi
    done
    printf '%s\n' "$out"
}

# A table that cannot be read (a faulty registry says why) ends the launcher.
launch_list() {
    local table name what
    table=$(program_table) || exit 1
    while IFS=$'\t' read -r name what; do
        printf '%-15s %s\n' "$name" "$what"
    done <<<"$table"
}

launch_is_program() {
    local table name what
    table=$(program_table) || exit 1
    while IFS=$'\t' read -r name what; do
        [ "${name%% *}" = "$1" ] && return 0
    done <<<"$table"
    return 1
}

# One entry of launch_flags into flag, variable and value (the caller's locals).
launch_flag_entry() {
    flag=${1%%=*}
    variable=${1#*=}
    value=${variable#*:}
    variable=${variable%%:*}
}

# The usage lines of the flags, from their table.
launch_flag_usage() {
    local entry flag variable value
    echo "FLAGS, each a setting for the one run, over the environment and the settings file:"
    for entry in "${launch_flags[@]}"; do
        launch_flag_entry "$entry"
        if [ -n "$value" ]; then
            printf '  %-17s %s=%s\n' "$flag" "$variable" "$value"
        else
            printf '  %-17s %s=VALUE\n' "$flag=VALUE" "$variable"
        fi
    done
}

# Reads the flags and the program's name: exports each flag's setting and
# sets launch_program and launch_args. A name that is no program lists the
# programs, exit code 2.
launch_parse() {
    local entry flag variable value matched
    while [ $# -gt 0 ] && [[ "$1" == --* ]]; do
        matched=
        for entry in "${launch_flags[@]}"; do
            launch_flag_entry "$entry"
            if [ -n "$value" ] && [ "$1" = "$flag" ]; then
                matched=yes
            elif [ -z "$value" ] && [[ "$1" == "$flag="* ]]; then
                value=${1#"$flag="}
                [ -n "$value" ] || usage_error "$flag= needs a value"
                matched=yes
            elif [ -z "$value" ] && [ "$1" = "$flag" ]; then
                usage_error "$flag needs a value: $flag=VALUE"
            fi
            [ -n "$matched" ] && break
        done
        [ -n "$matched" ] || usage_error "no flag '$(launch_visible "$1")'"
        export "$variable=$value"
        shift
    done
    [ $# -ge 1 ] || usage_error "no program named: mode13 list names them"
    launch_program=$1
    shift
    launch_args=("$@")
    if [ "$launch_program" != pt3 ] && ! launch_is_program "$launch_program"; then
        echo "mode13: no program '$(launch_visible "$launch_program")'; the programs are:" >&2
        launch_list >&2
        echo "(and pt3, the point-file tool)" >&2
        exit 2
    fi
}

# An argument as the program, started in the data folder, must get it: a
# path that names something from the caller's folder made whole, and a
# regular file whose whole path holds a space (or any byte the program's
# command line splits at) opened here and handed over as /proc/self/fd/N.
# Sets launch_path (not printed: the descriptor must stay open in this shell).
launch_argument() {
    local fd
    launch_path=$1
    [ -e "$launch_path" ] || return 0
    [[ "$launch_path" == /* ]] || launch_path="$PWD/$launch_path"
    if [[ "$launch_path" == *[[:space:][:cntrl:]]* ]] && [ -f "$launch_path" ]; then
        exec {fd}<"$launch_path"
        launch_path=/proc/self/fd/$fd
    fi
}

# Starts what launch_parse read: pt3 in the caller's folder, a program in
# the data folder with the caller's paths made whole.
launch_exec() {
    [ "$launch_program" = pt3 ] && exec "$launch_programs/pt3" "${launch_args[@]}"
    local args=() a settings
    for a in "${launch_args[@]}"; do
        launch_argument "$a"
        args+=("$launch_path")
    done
    for a in VGA_RECORD VGA_SCREENSHOT_DIR; do
        [ -n "${!a:-}" ] && [[ "${!a}" != /* ]] && export "$a=$PWD/${!a}"
    done
    # Print Screen saves into the caller's folder, not the data folder,
    # unless the settings file names another.
    if [ -z "${VGA_SCREENSHOT_DIR:-}" ]; then
        settings=$(launch_settings_file) || true
        [ -n "$settings" ] && grep -qs '^[[:blank:]]*VGA_SCREENSHOT_DIR=.' "$settings" ||
            export VGA_SCREENSHOT_DIR="$PWD"
    fi
    cd "$launch_data"
    exec "$launch_programs/$launch_program" "${args[@]}"
}
