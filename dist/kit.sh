#!/usr/bin/env bash
# `mode13 new` and `mode13 dev`, for the repository's ./mode13 and the
# installed launcher alike; each tells it where its pieces are:
#   kit.sh new TEMPLATE_DIR "PROGRAM..." NAME [FOLDER]
#   kit.sh dev KIT_PREFIX DEV_HOST [FOLDER]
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
using virtual void volatile wchar_t while xor xor_eq main std pc frame dev pt3"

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

# dev KIT_PREFIX DEV_HOST [FOLDER]: configures FOLDER/build against the kit
# the first time, then hands over to the dev host, which builds, runs and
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
        # Under the lock the dev host holds for its session: one session a project.
        mkdir -p "$build"
        flock -n -E 75 "$build/.mode13-dev.lock" cmake -S "$folder" -B "$build" \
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
    exec "$host" "$folder" "$build" "$program"
}

command=${1:-}
shift || true
case "$command" in
new) new_project "$@" ;;
dev) dev_session "$@" ;;
*) die "kit.sh: no command '$command'" ;;
esac
