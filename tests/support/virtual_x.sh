# A virtual X server for the tests and benchmarks that open windows:
#   start_virtual_x WORK [SIZE]  starts Xvfb with one screen of SIZE (as
#                                1280x1024, the default) and exports its
#                                DISPLAY; its process id is in `server`, its
#                                log WORK/xvfb.log
start_virtual_x() {
    local work=$1 size=${2:-1280x1024}
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    exec 3>&-
    export DISPLAY=":$(head -n1 "$work/display")"
}
