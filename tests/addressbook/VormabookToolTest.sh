#!/bin/bash
# vormabook adds partners to an address book file that the phone reads, and lists them.
# Usage: VormabookToolTest.sh VORMABOOK
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export XDG_DATA_HOME="$dir/data"
book="$XDG_DATA_HOME/vormaphone/address.book"
fail() { echo "$*"; exit 1; }

# The default book is the phone's own, in the data folder.
"$tool" add Alice 127.0.0.2:4601 "first phone"
"$tool" --file other.book add Carl carl.example
# Options may follow the command.
"$tool" add "Bob" bob.example --file "$book"
[ "$(stat -c %s "$book")" -eq $((8 + 2 * 640)) ] || fail "address.book size"
[ "$(stat -c %s other.book)" -eq $((8 + 640)) ] || fail "other.book size"
[ ! -e address.book ] || fail "wrote address.book in the current folder"
expected=$'Alice\t127.0.0.2:4601\tfirst phone\nBob\tbob.example\t'
[ "$("$tool" list)" = "$expected" ] || fail "list: $("$tool" list)"
[ "$("$tool" list --file other.book)" = $'Carl\tcarl.example\t' ] || fail "list --file after"

# A name longer than its field is stored cut to 127 bytes.
long=$(printf 'n%.0s' $(seq 200))
"$tool" --file long.book add "$long" host
name=$("$tool" --file long.book list | cut -f1)
[ "${#name}" -eq 127 ] || fail "long name kept ${#name} bytes"

# --help answers on standard output and ends with 0.
"$tool" --help >help.txt 2>err.txt || fail "--help did not end with 0"
grep -q "^usage: vormabook" help.txt || fail "--help printed no usage"
[ ! -s err.txt ] || fail "--help wrote to standard error"

# Wrong use changes nothing: each case, its exit code and a word of its message.
expect_refusal() {
    local code=$1 word=$2
    shift 2
    local status=0
    "$@" >/dev/null 2>err.txt || status=$?
    [ "$status" -eq "$code" ] || fail "$*: exit $status, not $code"
    grep -q -- "$word" err.txt || fail "$*: no \"$word\" in: $(cat err.txt)"
}
expect_refusal 2 usage "$tool" add OnlyName
expect_refusal 2 "unknown option" "$tool" --bogus list
expect_refusal 2 "no command" "$tool"
for address in host:0 host:65536 host:45x "two words" ":4500" ""; do
    expect_refusal 1 "cannot add" "$tool" add Eve "$address"
done
"$tool" add Port host:65535 --file ports.book
[ "$("$tool" --file ports.book list | cut -f2)" = "host:65535" ] || fail "port 65535 refused"
[ "$(stat -c %s "$book")" -eq $((8 + 2 * 640)) ] || fail "size after wrong use"

# A file that is not an address book is refused and left as it was.
printf 'just some notes\n' >notes.txt
cp notes.txt notes.orig
expect_refusal 1 "not an address book" "$tool" --file notes.txt list
expect_refusal 1 "not an address book" "$tool" --file notes.txt add Eve host
cmp -s notes.txt notes.orig || fail "the notes were changed"
# A book cut short (its count promises more entries) is not one either.
head -c $((8 + 640 + 100)) "$book" >cut.book
expect_refusal 1 "not an address book" "$tool" --file cut.book list
echo ok
