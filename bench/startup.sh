#!/usr/bin/env bash
# What a run costs before and around its pictures, against /bin/true in the
# same run: the wall time of a headless one-picture fire2x2 (and of one that
# records a video, which loads the recorder module), its peak memory, the
# shared libraries it maps, and the CPU share of a paced headless run of
# five seconds. Prints one Markdown table row per figure.
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-200}
bin="$build/bin"
for tool in /usr/bin/time perf; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install time linux-perf)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VGA_DISPLAY=none VGA_KEYS=1:x

row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }

# Microseconds a run of "$@" takes, over a batch of $runs.
batch_us() {
    local start end i
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    echo $(((end - start) / runs / 1000))
}
least() { printf '%s\n' "$@" | sort -n | head -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Batches taken in turn, so that the load of the machine falls on all
# alike; the least of seven each.
floors=() headless=() videos=()
for _ in 1 2 3 4 5 6 7; do
    floors+=("$(batch_us /bin/true)")
    headless+=("$(batch_us "$bin/fire2x2")")
    videos+=("$(batch_us env VGA_RECORD=run.mkv "$bin/fire2x2")")
done
floor=$(least "${floors[@]}")
headless=$(least "${headless[@]}")
video=$(least "${videos[@]}")
row "start, headless \`fire2x2\` to its first picture and out (\`VGA_KEYS=1:x\`)" \
    "$headless µs against /bin/true's $floor µs" "$(ratio "$headless" "$floor")×"
row "the same recording a video (the recorder module and FFmpeg loaded)" \
    "$video µs" "$(ratio "$video" "$floor")×"

rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
true_kb=$(rss /bin/true)
headless_kb=$(rss "$bin/fire2x2")
video_kb=$(rss env VGA_RECORD=run.mkv "$bin/fire2x2")
row "peak memory, headless / recording a video" "$headless_kb kB / $video_kb kB" \
    "/bin/true: $true_kb kB"

# The libraries of a run under way, from its own map once it holds $1.
libraries() {
    local holds=$1 n=0
    shift
    VGA_PACE=real VGA_KEYS=70:x "$@" >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
        if grep -q "$holds" "/proc/$pid/maps" 2>/dev/null; then
            sleep 0.3 # past its first pictures
            n=$(grep -o '/[^ ]*\.so[^ ]*$' "/proc/$pid/maps" | sort -u | wc -l)
            break
        fi
        sleep 0.02
    done
    wait "$pid" || true
    echo "$n"
}
row "shared libraries mapped, headless / recording a video" \
    "$(libraries libc.so "$bin/fire2x2") / $(libraries libavcodec env VGA_RECORD=run.mkv "$bin/fire2x2")" \
    "/bin/sleep: $(libraries libc.so /bin/sleep 1)"

# 350 retraces at 70.086 Hz: five seconds of a paced headless run, its CPU
# time (perf's task clock) against its wall time.
start=$(date +%s%N)
cpu_ms=$(VGA_PACE=real VGA_KEYS=350:x perf stat -x, -e task-clock "$bin/fire2x2" 2>&1 >/dev/null |
    awk -F, '/task-clock/ { print $1 }')
elapsed=$(awk -v s="$start" -v e="$(date +%s%N)" 'BEGIN { print (e - s) / 1e9 }')
row "CPU of a paced headless \`fire2x2\`, 350 retraces (\`perf stat\`'s task clock)" \
    "$(printf '%.1f ms of CPU in %.2f s' "$cpu_ms" "$elapsed")" \
    "$(awk -v c="$cpu_ms" -v e="$elapsed" 'BEGIN { printf "%.2f %% of a core", c / 10 / e }')"
