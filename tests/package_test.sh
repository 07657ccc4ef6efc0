#!/usr/bin/env bash
# The Debian package: CPack makes mode13_VERSION_ARCH.deb, lintian finds no
# error or warning in it, its dependencies came from dpkg-shlibdeps, its programs are
# stripped, and unpacked into a scratch root its launcher runs headless from
# another folder.
#   package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source_dir/tests/support/launcher_checks.sh"
registry="$source_dir/programs/registry.sh"

version=$(sed -n '1s/^mode13 (\([^)]*\)).*/\1/p' "$source_dir/dist/changelog")
deb="$work/mode13_${version}_$(dpkg --print-architecture).deb"
(cd "$build_dir" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
[ -f "$deb" ] || { echo "no $(basename "$deb"):"; ls "$work"; cat "$work/cpack.log"; exit 1; }

# lintian says it would rather not run as root; that line is no finding.
lintian --display-level '>=warning' "$deb" >"$work/lintian" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian" || true
if grep -q '^[EW]: ' "$work/lintian"; then fail "lintian found errors or warnings"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libgif libassimp libc6; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends has no $lib: $depends"
done
# What a project of the kit's is built with, every package the kit's script
# installs for a surface (the page, the core, the share folder), and the one
# of xdg-open, which opens the page.
recommends=$(dpkg-deb -f "$deb" Recommends)
surfaces=$(sed -n 's/.*ensure_packages \([a-z0-9 .+-]*\)$/\1/p' "$source_dir/dist/kit.sh" | tr ' ' '\n' | sort -u)
[ -n "$surfaces" ] || fail "no packages found in kit.sh's ensure_packages lines"
grep -q 'xdg-open' "$source_dir/dist/kit.sh" && surfaces="$surfaces xdg-utils"
for p in cmake g++ libpng-dev libgif-dev zlib1g-dev $surfaces; do
    [[ ", $recommends," == *", $p,"* ]] || fail "Recommends has no $p: $recommends"
done
[ "$(dpkg-deb -f "$deb" Package)" = mode13 ] || fail "the package is not called mode13"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ -n "$(dpkg-deb -f "$deb" Section)" ] || fail "the package has no section"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/share/doc/mode13/copyright usr/share/doc/mode13/changelog.gz \
         usr/share/man/man1/mode13.1.gz usr/share/applications/mode13-fire2x2.desktop; do
    [ -f "$root/$f" ] || fail "the package has no /$f"
done
grep -qx 'Exec=/usr/bin/mode13 fire2x2' "$root/usr/share/applications/mode13-fire2x2.desktop" ||
    fail "mode13-fire2x2.desktop does not start /usr/bin/mode13"
for f in "$root"/usr/lib/mode13/*; do
    file -b "$f" | grep -q ', stripped' || fail "not stripped: ${f#$root}"
done

check_launcher "$root/usr/bin/mode13" "$work" "$version"

# The kit in the package: a project of its mode13 new builds against it
# where it was unpacked, and runs.
(cd "$work" && "$root/usr/bin/mode13" new ripple >/dev/null) || fail "the package's mode13 new failed"
if cmake -S "$work/ripple" -B "$work/ripple/build" -DCMAKE_PREFIX_PATH="$root/usr" \
    >"$work/kit.log" 2>&1 && cmake --build "$work/ripple/build" >>"$work/kit.log" 2>&1; then
    VGA_DISPLAY=none VGA_KEYS=3:x "$work/ripple/build/ripple" </dev/null >/dev/null ||
        fail "a program built with the package's kit did not run"
    # Its core, and where the package was built with Emscripten its page.
    cmake --build "$work/ripple/build" --target ripple_libretro >>"$work/kit.log" 2>&1 &&
        [ -f "$work/ripple/build/ripple_libretro.so" ] ||
        fail "the core does not build against the package's kit: $(tail -n 5 "$work/kit.log")"
    if [ -f "$build_dir/kit-web/lib/libmode13_pc.a" ]; then
        cmake -S "$work/ripple" -B "$work/ripple/build-web" -DCMAKE_PREFIX_PATH="$root/usr" \
            -Dmode13_DIR="$(echo "$root"/usr/lib/*/cmake/mode13)" \
            -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
            >>"$work/kit.log" 2>&1 && cmake --build "$work/ripple/build-web" >>"$work/kit.log" 2>&1 &&
            [ -f "$work/ripple/build-web/page/ripple.wasm" ] ||
            fail "the page does not build against the package's kit: $(tail -n 5 "$work/kit.log")"
    fi
else
    fail "a project does not build against the package's kit: $(tail -n 5 "$work/kit.log")"
fi

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "$(basename "$deb"): lintian has no errors, unpacked launcher runs every program"
