#!/bin/bash
# vormabook adds partners to an address book file that the phone reads, and lists them.
# Usage: VormabookToolTest.sh VORMABOOK
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

"$tool" add Alice 127.0.0.2:4601 "first phone"
"$tool" --file other.book add Carl carl.example
"$tool" add "Bob" bob.example
[ "$(stat -c %s address.book)" -eq $((8 + 2 * 640)) ] || { echo "address.book size"; exit 1; }
[ "$(stat -c %s other.book)" -eq $((8 + 640)) ] || { echo "other.book size"; exit 1; }
expected=$'Alice\t127.0.0.2:4601\tfirst phone\nBob\tbob.example\t'
[ "$("$tool" list)" = "$expected" ] || { echo "list: $("$tool" list)"; exit 1; }

# A name longer than its field is stored cut to 127 bytes.
long=$(printf 'n%.0s' $(seq 200))
"$tool" --file long.book add "$long" host
name=$("$tool" --file long.book list | cut -f1)
[ "${#name}" -eq 127 ] || { echo "long name kept ${#name} bytes"; exit 1; }

# Wrong use changes nothing.
if "$tool" add OnlyName 2>/dev/null; then echo "accepted a missing address"; exit 1; fi
[ "$(stat -c %s address.book)" -eq $((8 + 2 * 640)) ] || { echo "size after wrong use"; exit 1; }
echo ok
