#!/usr/bin/env bash
# Our GIF of each program against what gifsicle -O3 makes of it: 256
# frames, headless, the same time of day every run.
#   bench/gif_size.sh [BIN_DIR]     (default: build/bin)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
command -v gifsicle >/dev/null || { echo "gif_size: needs gifsicle" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-10s %7s %11s %11s %7s\n' program frames ours 'gifsicle -O3' ratio
for program in $(sh "$root/programs/registry.sh" name); do
    gif="$work/$program.gif"
    (cd "$bin" && VGA_DISPLAY=none VGA_CLOCK=12:00:00.00 VGA_KEYS=256:x VGA_RECORD="$gif" \
        "./$program" >/dev/null)
    gifsicle -O3 "$gif" -o "$work/$program.o3.gif"
    ours=$(stat -c %s "$gif")
    theirs=$(stat -c %s "$work/$program.o3.gif")
    frames=$(gifsicle --info "$gif" | sed -n 's/.* \([0-9]*\) images$/\1/p')
    awk -v p="$program" -v f="$frames" -v a="$ours" -v b="$theirs" \
        'BEGIN { printf "%-10s %7d %11d %11d %7.3f\n", p, f, a, b, a / b }'
done
