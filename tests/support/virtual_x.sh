# A virtual X server for the tests and benchmarks that open windows:
#   start_virtual_x WORK [SIZE]  starts Xvfb with one screen of SIZE (as
#                                1280x1024, the default) and exports its
#                                DISPLAY; its process id is in `server`, its
#                                log WORK/xvfb.log
#   start_x_server WORK LOG COMMAND [ARGS...]
#                                any X server COMMAND the same way
#   stop_virtual_x [SIGNAL]      ends it (SIGTERM by default) and waits for it;
#                                what a SIGKILL leaves in /tmp goes with it
#   wait_for_window REGEX [SECONDS]
#                                waits (a minute by default) for a window shown
#                                on it whose name matches REGEX: its id in
#                                `window`, empty if none came (xdotool's own
#                                --sync gives up on an X error, as when a
#                                window it looks at goes meanwhile)
# Each server takes a display number of its own at random from 10000 to
# 39999 (clear of those the tests name as dead: :999, :7931, :59999), and
# again if another server has it: a number a test's server leaves when it
# is killed is not soon taken by another test's (some on this machine start
# from 0 and take the lowest free), where a program of the first still asks
# whether its server is there.
start_x_server() {
    local work=$1 log=$2 number _
    shift 2
    for _ in $(seq 20); do
        number=$((10000 + (RANDOM * 32768 + RANDOM) % 30000))
        : >"$work/display"
        exec 3>"$work/display"
        "$@" ":$number" -displayfd 3 -nolisten tcp >"$log" 2>&1 &
        server=$!
        exec 3>&-
        # Ready once it writes its number; gone at once when the number is taken.
        x_server_settled() { [ -s "$work/display" ] || ! kill -0 "$server" 2>/dev/null; }
        wait_until 60 x_server_settled || break
        if [ -s "$work/display" ]; then
            export DISPLAY=":$number"
            return 0
        fi
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    done
    echo "no X server started: $(tail -n 5 "$log")" >&2
    exit 1
}
# -noreset: a server resets when its last client goes, and one that
# connects meanwhile is turned away (the next program of a test, on a busy
# machine).
start_virtual_x() {
    start_x_server "$1" "$1/xvfb.log" Xvfb -screen 0 "${2:-1280x1024}x24" -noreset
}
stop_virtual_x() {
    [ -n "${server:-}" ] || return 0
    kill "-${1:-TERM}" "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    # What a server killed outright (or before it was ready) leaves in /tmp,
    # unless another server listens on the number now.
    local number=${DISPLAY#:}
    grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix ||
        rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
    server=
}
window_named() { window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true; [ -n "$window" ]; }
wait_for_window() {
    window=
    wait_until "${2:-$patience}" window_named "$1" || true
}
. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
