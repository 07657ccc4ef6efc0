# openbox, in its default configuration, on the tests' X server:
#   start_window_manager WORK  starts it, its process id in `manager`, its log
#                              WORK/wm.log; returns once its keys are in place
#                              (1 if they never are)
# openbox runs scrot for Print: here a scrot that leaves a mark,
# WORK/scrot-ran, so that the test knows when the manager's keys are in
# place and that Print is the manager's.
start_window_manager() {
    local work=$1
    mkdir -p "$work/wmbin"
    printf '#!/bin/sh\ntouch "%s/scrot-ran"\n' "$work" >"$work/wmbin/scrot"
    chmod +x "$work/wmbin/scrot"
    PATH="$work/wmbin:$PATH" openbox --sm-disable >"$work/wm.log" 2>&1 &
    manager=$!
    # openbox starts slowly beside a whole suite, and on a busy machine slower still.
    manager_takes_print() {
        kill -0 "$manager" 2>/dev/null || return 0
        xdotool key Print 2>/dev/null
        [ -e "$work/scrot-ran" ]
    }
    wait_until 180 manager_takes_print && [ -e "$work/scrot-ran" ] || return 1
    rm -f "$work/scrot-ran"
}
