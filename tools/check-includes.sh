#!/bin/sh
# Fails when a folder includes what it must not: every project include is written with its
# folder from the project root; codec/ includes nothing outside itself (and no Qt); net/
# no Qt and nothing of app/; audio/ and video/ not each other; addressbook/ not net/.
set -eu
cd "$(dirname "$0")/.."
status=0

sources() {
    find "$@" \( -name '*.h' -o -name '*.cpp' \) -print
}

# forbid FOLDER REGEX WHAT: no file under FOLDER has an #include line matching REGEX.
forbid() {
    folder=$1 regex=$2 what=$3
    found=$(sources "$folder" | xargs grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$regex" || true)
    if [ -n "$found" ]; then
        echo "$folder must not include $what:" >&2
        echo "$found" >&2
        status=1
    fi
}

folders="addressbook app audio codec files net resources ui video tools tests bench"
# Quoted includes name their folder from the root; only system headers use <>.
found=$(sources $folders | xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]*"' || true)
if [ -n "$found" ]; then
    echo "includes without their folder from the project root:" >&2
    echo "$found" >&2
    status=1
fi

forbid codec '"([^c]|c[^o]|co[^d]|cod[^e]|code[^c]|codec[^/])' "anything outside codec/"
forbid codec '<Q' "Qt"
forbid net '<Q' "Qt"
forbid net '"app/' "app/"
forbid audio '"video/' "video/"
forbid video '"audio/' "audio/"
forbid addressbook '"net/' "net/"

[ "$status" -eq 0 ] && echo "includes: every folder keeps to its dependencies"
exit "$status"
