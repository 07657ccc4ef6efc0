# A virtual X server on a display of its own choosing, for tests and
# benchmarks that need a window; sourced, then:
#   start_virtual_x SCRATCH_FOLDER   starts it, exports DISPLAY, its pid in $server
start_virtual_x() {
    exec 3>"$1/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$1/xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    exec 3>&-
    export DISPLAY=":$(head -n1 "$1/display")"
}
