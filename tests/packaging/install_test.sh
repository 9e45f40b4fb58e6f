#!/bin/sh
# Installs the build into a scratch prefix with `cmake --install`, checks that the
# program, its desktop entry, metainfo and icons land where desktops look for them,
# then removes everything the install manifest lists and checks that nothing is left.
# Usage: install_test.sh <build dir> <scratch prefix> <application id>
set -eu
build=$1 prefix=$2 app_id=$3
. "$(dirname "$0")/checks.sh"

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; fail "cmake --install failed"; }

[ -x "$prefix/bin/vormaphone" ] || fail "bin/vormaphone missing or not executable"
[ -x "$prefix/bin/vormabook" ] || fail "bin/vormabook missing or not executable"
check_installed_tree "$prefix" "$app_id"
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "installed desktop entry is not valid"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "installed metainfo is not valid"

# The README's uninstall step: remove what the manifest lists. Nothing may survive.
manifest="$build/install_manifest.txt"
[ -s "$manifest" ] || fail "no install manifest"
while IFS= read -r file || [ -n "$file" ]; do  # the last line has no newline
    rm -f "$file"
done <"$manifest"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "files not listed in the install manifest: $left"
rm -rf "$prefix" "$prefix.log"
echo "install layout OK"
