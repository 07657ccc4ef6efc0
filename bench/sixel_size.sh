#!/usr/bin/env bash
# The terminal display's sixel pictures against img2sixel's (libsixel's
# tool) for the same 640 x 480 picture of fire and of plasma, in the same
# run: bytes, and pixels that libsixel's decoder reads back other than the
# picture has them (ours must be 0; img2sixel's default reduces the colours).
#   bench/sixel_size.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
command -v img2sixel >/dev/null || { echo "sixel_size: needs img2sixel (apt-get install libsixel-bin)" >&2; exit 1; }
cmake --build "$build" --target sixel_pictures >/dev/null
tool="$build/bench/bin/sixel_pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" "$work"
printf '%-8s %9s %11s %7s %10s %15s\n' picture ours img2sixel ratio 'ours off' 'img2sixel off'
status=0
for picture in fire plasma; do
    img2sixel "$work/$picture.ppm" >"$work/$picture.img2sixel.six"
    ours=$(stat -c %s "$work/$picture.six")
    theirs=$(stat -c %s "$work/$picture.img2sixel.six")
    ours_off=$("$tool" --off "$work/$picture.six" "$work/$picture.ppm")
    theirs_off=$("$tool" --off "$work/$picture.img2sixel.six" "$work/$picture.ppm")
    [ "$ours_off" = 0 ] || status=1
    awk -v p="$picture" -v a="$ours" -v b="$theirs" -v c="$ours_off" -v d="$theirs_off" \
        'BEGIN { printf "%-8s %9d %11d %7.3f %10d %15d\n", p, a, b, a / b, c, d }'
done
[ "$status" = 0 ] || echo "sixel_size: a picture of ours does not decode to the picture" >&2
exit "$status"
