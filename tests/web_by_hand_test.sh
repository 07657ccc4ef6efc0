#!/usr/bin/env bash
# The browser build by hand, as docs/browser.md writes it, in a fresh copy of
# the repository (no build folders, no web/node_modules): its commands,
# exactly, install what the documentation pages' renderer needs and make
# every page. The release build's data files come from this build, in the
# place the web preset reads them.
#   web_by_hand_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tree=$work/mode13
mkdir -p "$tree/build"
# The files a clone has (and any not yet committed), by name: the folders
# themselves change meanwhile, as the other builds' tests make theirs.
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do if [ -e "$source_dir/$file" ]; then printf '%s\0' "$file"; fi; done |
    tar -C "$source_dir" --null -T - -cf - | tar -C "$tree" -xf -
ln -s "$build_dir/bin" "$tree/build/bin"

# The page's commands after its release build, whatever it says.
commands=$(awk '/^```sh$/ { block = 1; next } /^```/ { block = 0 } block' "$source_dir/docs/browser.md" |
    grep -x 'cmake --preset web && cmake --build build-web') ||
    { echo "FAIL: docs/browser.md no longer says 'cmake --preset web && cmake --build build-web'"; exit 1; }
export CMAKE_BUILD_PARALLEL_LEVEL=4
if ! (cd "$tree" && bash -c "$commands") >"$work/log" 2>&1 </dev/null; then
    tail -n 40 "$work/log"
    echo "FAIL: '$commands' failed in a fresh copy"
    exit 1
fi
[ -f "$tree/web/node_modules/marked/package.json" ] || fail "the build did not install marked"
pages=$tree/build-web/bin
for page in README.html index.html page.js; do
    [ -s "$pages/$page" ] || fail "no $page"
done
for doc in "$source_dir"/docs/*.md; do
    name=$(basename "$doc" .md)
    grep -q '<h1' "$pages/docs/$name.html" 2>/dev/null || fail "docs/$name.html was not rendered"
done
for program in $(sh "$source_dir/programs/registry.sh" name); do
    [ -s "$pages/$program.html" ] && [ -s "$pages/$program.js" ] && [ -s "$pages/$program.wasm" ] ||
        fail "the page of $program was not built"
done

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "docs/browser.md's build by hand made every page from a fresh copy"
