#!/bin/sh
# Builds the Debian package with cpack, checks its dependencies and contents with
# dpkg-deb, runs lintian (errors fail, warnings are printed), then installs it into a
# scratch dpkg root, checks the installed tree and removes it again with dpkg -r.
# Usage: deb_test.sh <build dir> <scratch dir> <application id>
set -eu
build=$1 work=$2 app_id=$3
. "$(dirname "$0")/checks.sh"
# dpkg looks for ldconfig and friends on PATH, which need not hold sbin for a user.
PATH=$PATH:/usr/sbin:/sbin
export PATH

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, got: $*"
deb=$1

[ "$(dpkg-deb --field "$deb" Package)" = vormaphone ] || fail "wrong package name"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
depends_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g')
for needed in libqt6core6 libqt6widgets6 libqt6network6 libpulse0 libwebrtc-audio-processing1 libspeexdsp1; do
    echo "$depends_names" | grep -qx "$needed" || fail "Depends lacks $needed"
done
# Every dependency must name a package that exists here: the build linked against it.
for package in $depends_names; do
    dpkg-query -W "$package" >/dev/null 2>&1 || fail "Depends names $package, which is not a known installed package"
done

contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
for path in ./usr/bin/vormaphone ./usr/bin/vormabook ./usr/share/applications/$app_id.desktop \
    ./usr/share/metainfo/$app_id.metainfo.xml ./usr/share/doc/vormaphone/copyright \
    ./usr/share/icons/hicolor/scalable/apps/vormaphone.svg; do
    echo "$contents" | grep -qx "$path" || fail "package lacks $path"
done
if echo "$contents" | grep -v '^\./usr/' | grep -q .; then
    fail "package installs outside /usr: $(echo "$contents" | grep -v '^\./usr/')"
fi

if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true
    lintian --fail-on error --tag-display-limit 0 "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
else
    fail "lintian is not installed (tools/install-deps.sh installs it)"
fi

# The package that installed a library. With merged /usr a file may be registered under
# /lib or /usr/lib, and under its link name or the file the link points to.
owning_package() {
    real=$(realpath "$1")
    for candidate in "$1" "$real" "${1#/usr}" "/usr$1" "${real#/usr}" "/usr$real"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) || true
        if [ -n "$owner" ]; then
            echo "$owner"
            return
        fi
    done
}

# Install into a scratch root that knows no other package, so dependencies are waived.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: >"$root/var/lib/dpkg/status"
force="--force-depends"
[ "$(id -u)" -eq 0 ] || force="$force --force-not-root"
# shellcheck disable=SC2086
dpkg --root="$root" --log=/dev/null $force -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg -i into the scratch root failed"; }
[ -x "$root/usr/bin/vormaphone" ] || fail "dpkg did not install usr/bin/vormaphone"
check_installed_tree "$root/usr" "$app_id"
# Each library the program links directly (libgsm1, libv4l-0 and Qt among them) must
# come from a package the Debian package depends on.
sonames=$(readelf -d "$root/usr/bin/vormaphone" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$sonames" ] || fail "usr/bin/vormaphone lists no shared libraries"
for soname in $sonames; do
    path=$(ldd "$root/usr/bin/vormaphone" | awk -v lib="$soname" '$1 == lib { print $3 }')
    [ -n "$path" ] || fail "cannot find $soname on this machine"
    package=$(owning_package "$path")
    [ -n "$package" ] || fail "no installed package owns $path ($soname)"
    echo "$depends_names" | grep -qx "$package" || fail "Depends lacks $package, which provides $soname"
done
# shellcheck disable=SC2086
dpkg --root="$root" --log=/dev/null $force -r vormaphone >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
left=$(find "$root/usr" ! -type d 2>/dev/null || true)
[ -z "$left" ] || fail "dpkg -r left files behind: $left"

rm -rf "$work"
echo "Debian package OK"
