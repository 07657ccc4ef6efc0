#!/usr/bin/env bash
# `mode13 new`, `dev`, `web`, `retroarch` and `share`, for the repository's
# ./mode13 and the installed launcher alike; each tells it where its pieces are:
#   kit.sh new TEMPLATE_DIR "PROGRAM..." NAME [FOLDER]
#   kit.sh dev KIT_PREFIX DEV_SESSION [FOLDER]
#   kit.sh web KIT_PREFIX [FOLDER] [PORT]
#   kit.sh retroarch KIT_PREFIX [FOLDER] [-- RETROARCH_ARGS...]
#   kit.sh share KIT_PREFIX [FOLDER]
set -euo pipefail

die() {
    echo "mode13: $*" >&2
    exit 2
}

# Names an effect cannot take: C and C++ keywords, and the namespaces of the kit.
reserved_names="alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new
noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires restrict return short signed sizeof static static_assert static_cast
struct switch template this thread_local throw true try typedef typeid typename union unsigned
using virtual void volatile wchar_t while xor xor_eq main std pc runner frame dev pt3"

# Names a project's CMake cannot take as a target: CMake's own.
cmake_reserved_names="all ALL_BUILD help install INSTALL preinstall clean edit_cache rebuild_cache
ZERO_CHECK test RUN_TESTS package PACKAGE package_source list_install_components"
# Names of the C and C++ libraries a generated main would collide with.
library_names="NULL EOF FILE errno assert size_t ssize_t ptrdiff_t nullptr_t max_align_t
intptr_t uintptr_t intmax_t uintmax_t"

# The scratch folder being written, and the first folder new_project made
# for it: removed however it ends, unless it ends well.
new_scratch=
new_made=
trap '[ -z "$new_scratch" ] || rm -rf "$new_scratch"; [ -z "$new_made" ] || rm -rf "$new_made"' EXIT

# new TEMPLATE_DIR "PROGRAM..." NAME [FOLDER]: a project in FOLDER (default
# NAME), written whole in a scratch folder beside it and moved into place,
# so that nothing of the user's is ever overwritten.
new_project() {
    local template=$1 programs=$2 name=${3:-} folder=${4:-} p f out parent
    [ -n "$name" ] || die "new needs a name: mode13 new NAME [FOLDER]"
    [ $# -le 4 ] || die "new takes a name and a folder"
    [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] ||
        die "new: '$(printf '%q' "$name")' is not a C identifier (letters, digits and _, not first a digit)"
    [ ${#name} -le 64 ] || die "new: the name is ${#name} characters long; at most 64"
    for p in $programs; do [ "$p" != "$name" ] || die "new: '$name' is one of the programs"; done
    for p in $reserved_names; do [ "$p" != "$name" ] || die "new: '$name' is a reserved word"; done
    for p in $cmake_reserved_names; do
        [ "$p" != "$name" ] || die "new: '$name' is a target name CMake keeps for itself"
    done
    for p in $library_names; do
        [ "$p" != "$name" ] || die "new: '$name' is a name of the C library"
    done
    [[ ! "$name" =~ ^u?int(_least|_fast)?[0-9]+_t$ ]] || die "new: '$name' is a type of <cstdint>"
    [[ ! "$name" =~ ^(_[A-Z]|.*__) ]] ||
        die "new: '$name' is reserved to the compiler (a _ and a capital, or two _)"
    folder=${folder:-$name}
    [[ "$folder" != *[[:cntrl:]]* ]] ||
        die "new: the folder '$(printf '%q' "$folder")' holds a control character"
    [[ "$folder" != -* ]] || die "new: the folder '$folder' starts with -: write ./$folder"
    if [ -e "$folder" ] || [ -L "$folder" ]; then
        [ -d "$folder" ] && [ ! -L "$folder" ] || die "new: '$folder' exists and is not a folder"
        [ -z "$(ls -A "$folder")" ] || die "new: '$folder' is not empty; nothing was written"
    fi
    parent=$(dirname -- "$folder")
    p=$parent
    while [ ! -e "$p" ] && [ ! -L "$p" ]; do new_made=$p; p=$(dirname -- "$p"); done
    mkdir -p -- "$parent" 2>/dev/null || die "new: cannot make the folder '$parent'"
    new_scratch=$(mktemp -d "$parent/.mode13-new.XXXXXX" 2>/dev/null) ||
        die "new: cannot write into '$parent'"
    # The guide to the PC's API where this kit has it: installed beside the
    # README, or in the repository.
    local guide="docs/writing-an-effect.md of mode13" g
    for g in "$template/../../doc/mode13/docs/writing-an-effect.md" "$template/../../docs/writing-an-effect.md"; do
        [ -f "$g" ] && guide=$(cd "${g%/*}" && pwd)/writing-an-effect.md && break
    done
    guide=${guide//\\/\\\\}
    guide=${guide//&/\\&}
    guide=${guide//|/\\|}
    for f in CMakeLists.txt effect.cpp README.md; do
        out=$f
        [ "$f" = effect.cpp ] && out=$name.cpp
        # (Braces: a sed killed by a file size limit is not reported by the shell.)
        { sed "s/@NAME@/$name/g; s|@GUIDE@|$guide|g" "$template/$f.in" >"$new_scratch/$out"; } 2>/dev/null ||
            die "new: cannot write $folder/$out (is the disk full?); nothing was written"
    done
    chmod 755 "$new_scratch"
    if [ -d "$folder" ]; then
        # An empty folder of the user's stays the same folder.
        for f in "$new_scratch"/*; do
            mv -n -- "$f" "$folder/" 2>/dev/null || die "new: cannot move the files into '$folder'"
        done
    else
        mv -T -- "$new_scratch" "$folder" 2>/dev/null || die "new: cannot make the folder '$folder'"
    fi
    rm -rf "$new_scratch"
    new_scratch= new_made=
    echo "mode13: wrote $folder/CMakeLists.txt, $folder/$name.cpp and $folder/README.md"
    echo "mode13: next: cd $folder && mode13 dev"
}

# dev KIT_PREFIX DEV_SESSION [FOLDER]: configures FOLDER/build against the kit
# the first time, then hands over to the dev session, which builds, runs and
# watches.
dev_session() {
    local kit=$1 host=$2 folder=${3:-.} build generator=() programs program
    [ $# -le 3 ] || die "dev takes one folder"
    [ -d "$folder" ] || die "dev: no folder '$folder'"
    [ -f "$folder/CMakeLists.txt" ] ||
        die "dev: no CMakeLists.txt in '$folder' (mode13 new NAME makes a project)"
    folder=$(cd "$folder" && pwd)
    build=$folder/build
    if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
        command -v ninja >/dev/null && generator=(-G Ninja)
        local log status=0
        log=$(mktemp)
        # Under the lock the dev session holds for its session: one session a project.
        mkdir -p "$build"
        kept flock -n -E 75 "$build/.mode13-dev.lock" cmake -S "$folder" -B "$build" \
            "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$kit" \
            >"$log" 2>&1 || status=$?
        if [ "$status" -eq 75 ]; then
            rm -f "$log"
            die "dev: another session runs on $folder: end it first"
        fi
        if [ "$status" -ne 0 ]; then
            cat "$log" >&2
            rm -f "$log"
            echo "mode13: dev: configuring $folder failed" >&2
            exit 1
        fi
        rm -f "$log"
    fi
    # mode13_add_program says where each program lands; the one named
    # after the folder, else the first.
    programs=("$build"/mode13-programs/*)
    [ -f "${programs[0]}" ] || die "dev: $folder/CMakeLists.txt makes no mode13_add_program"
    program=$(head -n1 "${programs[0]}")
    [ -f "$build/mode13-programs/${folder##*/}" ] &&
        program=$(head -n1 "$build/mode13-programs/${folder##*/}")
    exec "$host" "$folder" "$build" "$program" {keeper_line}>&-
}

# --- Every child ends with this script -------------------------------------

# Every child this script starts (a configure, a build and the compilers
# under it, a recording, a server) ends with it, even when it is killed
# outright: each runs under a keeper, the dev session's own (mode13-dev --keep),
# which ends everything below it once its line closes. The line is a pipe
# whose one writer is this script, so it closes when the script ends,
# however it ends.
keeper= keeper_line=
keep_children() { # KEEPER
    local fifo
    keeper=$1
    [ -x "$keeper" ] || die "$keeper is missing: this kit is incomplete"
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/mode13-kit.XXXXXX")
    mkfifo -m 600 "$fifo"
    exec {keeper_line}<>"$fifo"
    rm -f "$fifo"
}
# kept COMMAND...: COMMAND under a keeper, with its exit code. The keeper
# reads the line; no child but a keeper holds it.
kept() {
    "$keeper" --keep 0 "$@" 4<"/proc/self/fd/$keeper_line" {keeper_line}>&-
}

# --- Every surface of a project: the page, the core, the share folder -------

emscripten_toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

# Installs the Debian packages "$@" as root where they are missing, as
# ./mode13 does; anyone else gets the one command that would.
ensure_packages() {
    local p missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "mode13: installing ${missing[*]}" >&2
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update >&2
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y \
            --no-install-recommends "${missing[@]}" >&2
    else
        echo "sudo apt-get install ${missing[*]}    # mode13 needs these first" >&2
        exit 1
    fi
}

# run_logged WHAT COMMAND...: COMMAND's output kept, shown only if it fails.
run_logged() {
    local what=$1 log status=0
    shift
    log=$(mktemp)
    kept "$@" >"$log" 2>&1 </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$log" >&2
        echo "mode13: $what failed" >&2
    fi
    rm -f "$log"
    return "$status"
}

# project_folder COMMAND [FOLDER]: the folder, absolute, holding a project.
project_folder() {
    local command=$1 folder=${2:-.}
    [ -d "$folder" ] || die "$command: '$folder' is not a folder"
    [ -f "$folder/CMakeLists.txt" ] ||
        die "$command: no CMakeLists.txt in '$folder' (mode13 new NAME makes a project)"
    (cd "$folder" && pwd)
}

# configure KIT SOURCE BUILD [CMAKE_ARGS...]: the project configured against
# the kit the first time (Release, Ninja where it is installed).
configure() {
    local kit=$1 source=$2 build=$3 generator=() package
    shift 3
    [ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] && return 0
    command -v ninja >/dev/null && generator=(-G Ninja)
    # The kit's package by its own folder: a cross toolchain searches only
    # its own root otherwise.
    package=$(echo "$kit"/lib/*/cmake/mode13)
    run_logged "configuring $source" cmake -S "$source" -B "$build" "${generator[@]}" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$kit" -Dmode13_DIR="$package" "$@" ||
        exit 1
}

# program_named COMMAND BUILD FOLDER LIST: the program mode13_add_program
# made, by the file in BUILD/LIST it wrote: the one named after the folder,
# else the first. Sets chosen_name, and chosen_path to where it landed.
program_named() {
    local build=$2 folder=$3 list=$4 files chosen
    files=("$build/$list"/*)
    [ -f "${files[0]}" ] || die "$1: $folder/CMakeLists.txt makes no mode13_add_program"
    chosen=${files[0]}
    [ -f "$build/$list/${folder##*/}" ] && chosen=$build/$list/${folder##*/}
    chosen_name=${chosen##*/}
    chosen_path=$(head -n1 "$chosen")
}

# build_page COMMAND KIT FOLDER: the project's page, built with Emscripten
# into FOLDER/build-web/page/ (chosen_path).
build_page() {
    local kit=$2 folder=$3
    [ -f "$kit/share/mode13/web/lib/libmode13_pc.a" ] ||
        die "$1: this kit has no browser libraries (it was built where Emscripten was not installed)"
    ensure_packages emscripten nodejs
    configure "$kit" "$folder" "$folder/build-web" -DCMAKE_TOOLCHAIN_FILE="$emscripten_toolchain"
    run_logged "building the page of $folder" cmake --build "$folder/build-web" || exit 1
    program_named "$1" "$folder/build-web" "$folder" mode13-pages
}

# web KIT_PREFIX [FOLDER] [PORT]: the page, served on 127.0.0.1 as the
# programs' pages are.
web_page() {
    local kit=$1 folder port=${3:-8013}
    [ $# -le 3 ] || die "web takes a folder and a port"
    [[ "$port" =~ ^(0|[1-9][0-9]{0,4})$ ]] && [ "$port" -le 65535 ] ||
        die "web: '$port' is not a port, 0 to 65535"
    folder=$(project_folder web "${2:-.}")
    build_page web "$kit" "$folder"
    echo "mode13: $chosen_name's page is $chosen_name.html" >&2
    exec node "$kit/share/mode13/web/serve.mjs" "$chosen_path" "$port" {keeper_line}>&-
}

# web-open KIT_PREFIX FOLDER: the page built and served on any free port,
# opened in the browser (xdg-open); serves until ended (mode13 dev's Ctrl+B).
web_open() {
    local kit=$1 folder log url
    folder=$(project_folder web "${2:-.}")
    build_page web "$kit" "$folder"
    log=$(mktemp)
    kept node "$kit/share/mode13/web/serve.mjs" "$chosen_path" 0 >"$log" &
    local server=$!
    trap 'kill "$server" 2>/dev/null; rm -f "$log"' EXIT
    for _ in $(seq 200); do
        url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$log") && break
        kill -0 "$server" 2>/dev/null || exit 1
        sleep 0.05
    done
    [ -n "$url" ] || exit 1
    echo "mode13: $chosen_name's page on ${url}$chosen_name.html" >&2
    # The browser is the user's: it stays when the page is served no more.
    setsid xdg-open "${url}$chosen_name.html" >/dev/null 2>&1 </dev/null {keeper_line}>&- &
    wait "$server"
}

# retroarch KIT_PREFIX [FOLDER] [-- ARGS...]: the project's core,
# NAME_libretro.so beside its program, in RetroArch.
retroarch_core() {
    local kit=$1 folder=. build cores
    shift
    # A point file runs spin3d in the programs' core.
    if [ $# -gt 0 ] && [ -f "$1" ] && [[ "$1" == *.[pP][tT]3 ]]; then
        local content=$1
        shift
        [ $# -eq 0 ] || [ "$1" = -- ] || die "retroarch takes one point file, then -- and RetroArch's arguments"
        [ $# -eq 0 ] || shift
        ensure_packages retroarch
        cores=("$kit"/lib/*/libretro/mode13_libretro.so)
        [ -f "${cores[0]}" ] || die "retroarch: no mode13_libretro.so under $kit"
        exec retroarch -L "${cores[0]}" "$@" "$content" {keeper_line}>&-
    fi
    if [ $# -gt 0 ] && [ "$1" != -- ]; then folder=$1; shift; fi
    [ $# -eq 0 ] || [ "$1" = -- ] || die "retroarch takes one folder, then -- and RetroArch's arguments"
    [ $# -eq 0 ] || shift
    folder=$(project_folder retroarch "$folder")
    build=$folder/build
    ensure_packages retroarch
    configure "$kit" "$folder" "$build"
    [ -d "$build/mode13-cores" ] || die "retroarch: this kit makes no cores (FFmpeg's libraries are missing)"
    program_named retroarch "$build" "$folder" mode13-cores
    run_logged "building the core of $folder" cmake --build "$build" --target "${chosen_name}_libretro" ||
        exit 1
    exec retroarch -L "$chosen_path" "$@" {keeper_line}>&-
}

# The files of a share folder; nothing else may be in one that is replaced.
share_files() {
    printf '%s\n' index.html "$1.html" "$1.js" "$1.wasm" page.js "$1.gif" "$1.mp4"
}

# share KIT_PREFIX [FOLDER]: FOLDER/share/, a static site of the page with
# the first seconds as NAME.gif and NAME.mp4, all from one headless run at a
# fixed clock: the same files byte for byte every time.
share_folder() {
    local kit=$1 folder name program page scratch old f seconds=5
    [ $# -le 2 ] || die "share takes one folder"
    folder=$(project_folder share "${2:-.}")
    local share=$folder/share
    if [ -e "$share" ] || [ -L "$share" ]; then
        [ -d "$share" ] && [ ! -L "$share" ] || die "share: '$share' exists and is not a folder"
    fi
    command -v ffmpeg >/dev/null || ensure_packages ffmpeg
    build_page share "$kit" "$folder"
    name=$chosen_name page=$chosen_path
    configure "$kit" "$folder" "$folder/build"
    run_logged "building $folder" cmake --build "$folder/build" --target "$name" || exit 1
    program_named share "$folder/build" "$folder" mode13-programs
    program=$chosen_path
    # A folder of the user's of that name stays as it is.
    if [ -d "$share" ]; then
        for f in "$share"/* "$share"/.[!.]*; do
            [ -e "$f" ] || [ -L "$f" ] || continue
            share_files "$name" | grep -qxF "${f##*/}" ||
                die "share: '$share' holds ${f##*/}, which mode13 share does not write; nothing was written"
        done
    fi
    scratch=$(mktemp -d "$folder/.share.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    for f in index.html "$name.html" "$name.js" "$name.wasm" page.js; do
        cp "$page/$f" "$scratch/$f"
    done
    # The same clock, keys and pace whatever the caller's settings say.
    (cd "$(dirname "$program")" &&
        run_logged "recording $name" env VGA_DISPLAY=none VGA_PACE=none VGA_CLOCK=12:00:00.00 \
            VGA_KEYS="$((seconds * 70)):x" VGA_RECORD="$scratch/$name.gif" timeout 600 "$program") ||
        exit 1
    # The video from the same pictures: doubled so that H.264's half-size
    # colour keeps each VGA pixel's, 5:6 pixels shown 4:3; one thread and no
    # stamps, so that it is the same file every time.
    run_logged "making $name.mp4" ffmpeg -nostdin -v error -i "$scratch/$name.gif" \
        -vf "scale=640:400:flags=neighbor,setsar=5/6" -c:v libx264 -pix_fmt yuv420p -threads 1 \
        -map_metadata -1 -fflags +bitexact -flags:v +bitexact -movflags +faststart \
        "$scratch/$name.mp4" || exit 1
    chmod 755 "$scratch"
    if [ -d "$share" ]; then
        old=$(mktemp -u "$folder/.share-old.XXXXXX")
        mv -T "$share" "$old"
        mv -T "$scratch" "$share"
        rm -rf "$old"
    else
        mv -T "$scratch" "$share"
    fi
    trap - EXIT
    echo "mode13: wrote $share/: $(share_files "$name" | tr '\n' ' ' | sed 's/ $//')"
}

command=${1:-}
shift || true
case "$command" in
dev) keep_children "${2:-}" ;;
web | web-open | retroarch | share) keep_children "${1:-}/lib/mode13/mode13-dev" ;;
esac
case "$command" in
new) new_project "$@" ;;
dev) dev_session "$@" ;;
web) web_page "$@" ;;
web-open) web_open "$@" ;;
retroarch) retroarch_core "$@" ;;
share) share_folder "$@" ;;
*) die "kit.sh: no command '$command'" ;;
esac
