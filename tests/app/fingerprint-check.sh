#!/bin/sh
# `vormaphone --fingerprint` makes the phone's key at the first start, keeps it private,
# prints the SHA-256 of its public key (DER SubjectPublicKeyInfo) in lower-case hex and
# prints the same on every later start; a key file it cannot read is left alone.
set -eu
phone=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_DATA_HOME="$dir/data"
key="$XDG_DATA_HOME/vormaphone/identity.key"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

first=$("$phone" --fingerprint)
second=$("$phone" --fingerprint)
echo "$first" | grep -Eqx '[0-9a-f]{64}' || fail "not 64 lower-case hex digits: $first"
[ "$first" = "$second" ] || fail "a second start printed $second after $first"
[ "$(stat -c %a "$key")" = 600 ] || fail "key file mode $(stat -c %a "$key")"
[ "$(stat -c %a "$XDG_DATA_HOME/vormaphone")" = 700 ] || fail "folder not private"
if command -v openssl >/dev/null 2>&1; then
    expected=$(openssl pkey -in "$key" -pubout -outform DER | openssl dgst -sha256 -r | cut -c1-64)
    [ "$first" = "$expected" ] || fail "printed $first, the key's public half is $expected"
fi

printf 'damaged' >"$key"
if "$phone" --fingerprint >/dev/null 2>"$dir/err"; then fail "a damaged key was accepted"; fi
[ "$(cat "$key")" = damaged ] || fail "the damaged key file was replaced"
grep -q "cannot be read" "$dir/err" || fail "no reason given: $(cat "$dir/err")"
echo "fingerprint checks passed"
