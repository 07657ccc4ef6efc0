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

# new TEMPLATE_DIR "PROGRAM..." NAME [FOLDER]: a project in FOLDER (default
# NAME), written whole in a scratch folder beside it and moved into place,
# so that nothing of the user's is ever overwritten.
new_project() {
    local template=$1 programs=$2 name=${3:-} folder=${4:-} p scratch f out
    [ -n "$name" ] || die "new needs a name: mode13 new NAME [FOLDER]"
    [ $# -le 4 ] || die "new takes a name and a folder"
    [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] ||
        die "new: '$name' is not a C identifier (letters, digits and _, not first a digit)"
    for p in $programs; do [ "$p" != "$name" ] || die "new: '$name' is one of the programs"; done
    for p in $reserved_names; do [ "$p" != "$name" ] || die "new: '$name' is a reserved word"; done
    folder=${folder:-$name}
    if [ -e "$folder" ] || [ -L "$folder" ]; then
        [ -d "$folder" ] && [ ! -L "$folder" ] || die "new: '$folder' exists and is not a folder"
        [ -z "$(ls -A "$folder")" ] || die "new: '$folder' is not empty; nothing was written"
    fi
    mkdir -p "$(dirname "$folder")"
    scratch=$(mktemp -d "$(dirname "$folder")/.mode13-new.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    for f in CMakeLists.txt effect.cpp README.md; do
        out=$f
        [ "$f" = effect.cpp ] && out=$name.cpp
        sed "s/@NAME@/$name/g" "$template/$f.in" >"$scratch/$out"
    done
    chmod 755 "$scratch"
    if [ -d "$folder" ]; then
        # An empty folder of the user's stays the same folder.
        for f in "$scratch"/*; do mv -n "$f" "$folder/"; done
    else
        mv -T "$scratch" "$folder"
    fi
    rm -rf "$scratch"
    trap - EXIT
    echo "mode13: wrote $folder/CMakeLists.txt, $folder/$name.cpp and $folder/README.md"
    echo "mode13: next: cd $folder && mode13 dev"
}

# dev KIT_PREFIX DEV_HOST [FOLDER]: configures FOLDER/build against the kit
# the first time, then hands over to the dev host, which builds, runs and
# watches.
dev_session() {
    local kit=$1 host=$2 folder=${3:-.} build generator=() programs program
    [ $# -le 3 ] || die "dev takes one folder"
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
