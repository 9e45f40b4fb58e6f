#!/bin/sh
# Two phones in their own network namespaces, joined by a 512 kbit/s link with 20 ms each
# way, then dropped to 300 kbit/s in the middle of the call: both directions show pictures,
# every picture sent is shown (none broken or lost), the rate control leaves pictures out,
# sound gets through, and after the drop the sender's target is below the new rate.
# Run under tools/with-sound-server.sh. Skips (77) where namespaces or vde2 cannot be made.
# Usage: link-call-test.sh CALL_BENCH NETNS_LINK_SH
set -u
bench=$1 link=$2
prefix=vlt$$
out=$(mktemp)
cleanup() { "$link" down "$prefix" >/dev/null 2>&1; rm -f "$out"; }
trap cleanup EXIT
trap 'exit 1' INT TERM
[ -x "$bench" ] || { echo "SKIP: call_bench is not built"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: network namespaces need root"; exit 77; }
# Links left by runs that were killed before they could take theirs down.
for stale in $(ip netns list 2>/dev/null | sed -n 's/^vlt\([0-9]*\)-m.*/\1/p'); do
    kill -0 "$stale" 2>/dev/null || "$link" down "vlt$stale" >/dev/null 2>&1
done
"$link" up "$prefix" 64000 20
rc=$?
if [ $rc -eq 77 ]; then echo "SKIP: the link between namespaces cannot be made here"; exit 77; fi
[ $rc -eq 0 ] || { echo "the link could not be made ($rc)"; exit 1; }
(sleep 6; "$link" rate "$prefix" 37500 >/dev/null) &
timeout 90 "$bench" 12 --sound --netns "$prefix-a" "$prefix-b" 10.199.0.1 >"$out" 2>&1
rc=$?
wait
cat "$out"
[ $rc -eq 0 ] || { echo "FAIL: the call did not run ($rc)"; exit 1; }
fail=0
for side in "alpha -> bravo" "bravo -> alpha"; do
    line=$(grep "^$side: grabbed" "$out")
    linkline=$(grep "^  $side: link:" "$out")
    sent=$(echo "$line" | sed -n 's/.* sent \([0-9]*\), shown.*/\1/p')
    shown=$(echo "$line" | sed -n 's/.* shown \([0-9]*\), lost.*/\1/p')
    lost=$(echo "$line" | sed -n 's/.*lost on the way \(-*[0-9]*\);.*/\1/p')
    skipped=$(echo "$linkline" | sed -n 's/.*skipped by the rate control \([0-9]*\),.*/\1/p')
    target=$(echo "$linkline" | sed -n 's/.*last target \([0-9]*\) kbit.*/\1/p')
    sound=$(echo "$linkline" | sed -n 's/.*sound received by the partner \([0-9]*\).*/\1/p')
    echo "$side: sent $sent shown $shown lost $lost skipped $skipped target $target sound $sound"
    [ "${shown:-0}" -gt 0 ] || { echo "FAIL: $side shows no pictures"; fail=1; }
    [ "${lost:-1}" -eq 0 ] || { echo "FAIL: $side lost $lost pictures"; fail=1; }
    [ "${skipped:-0}" -gt 0 ] || { echo "FAIL: $side never left a picture out"; fail=1; }
    [ "${sound:-0}" -ge 1 ] || { echo "FAIL: $side sound ${sound:-none} kbit/s"; fail=1; }
    [ "${target:-9999}" -le 300 ] || { echo "FAIL: $side target $target kbit/s above the link"; fail=1; }
done
exit $fail
