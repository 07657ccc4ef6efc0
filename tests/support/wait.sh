# Waiting in the tests, on a condition with a deadline, never on a sleep:
#   wait_until SECONDS COMMAND [ARGS...]  runs COMMAND (a function, mostly)
#                                         every 50 ms until it succeeds: 0;
#                                         1 once SECONDS have passed without.
# The time is the clock's, not a count of tries, which a busy machine
# stretches. Deadlines are sized for a machine with every core busy: only a
# failing test waits one out.
wait_until() {
    local limit=$1 end
    shift
    end=$((${EPOCHREALTIME//[.,]/} + limit * 1000000))
    until "$@"; do
        [ "${EPOCHREALTIME//[.,]/}" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# The usual deadline of a wait for something that takes a moment on an idle
# machine (a window to appear, a title to change, a program to end); a test
# that waits for builds sets a longer one before it reads this.
: "${patience:=60}"
