# Shared checks of an installed tree, sourced by the packaging tests.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Width and height of a PNG from its IHDR chunk, as "WxH".
png_size() {
    set -- $(od -An -tu1 -j16 -N8 "$1")
    echo "$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 ))x$(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 ))"
}

# check_installed_tree <prefix holding share/> <application id>
check_installed_tree() {
    tree=$1 id=$2
    desktop="$tree/share/applications/$id.desktop"
    [ -f "$desktop" ] || fail "desktop entry missing: $desktop"
    [ -f "$tree/share/metainfo/$id.metainfo.xml" ] || fail "metainfo missing"
    grep -qx "Exec=vormaphone %u" "$desktop" || fail "desktop entry does not start vormaphone with its link"
    grep -qx "MimeType=x-scheme-handler/vormaphone;" "$desktop" || fail "desktop entry does not take vormaphone: links"
    for page in vormaphone vormabook; do
        [ -f "$tree/share/man/man1/$page.1.gz" ] || fail "manual page missing: $page.1.gz"
    done
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    for size in 16 22 24 32 48 64 128 256; do
        png="$tree/share/icons/hicolor/${size}x$size/apps/$icon.png"
        [ -f "$png" ] || fail "icon missing: $png"
        [ "$(png_size "$png")" = "${size}x$size" ] || fail "$png is $(png_size "$png"), not ${size}x$size"
    done
    svg="$tree/share/icons/hicolor/scalable/apps/$icon.svg"
    [ -f "$svg" ] || fail "scalable icon missing: $svg"
    grep -q "<svg" "$svg" || fail "$svg is not an SVG"
}
