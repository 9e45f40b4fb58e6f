#!/usr/bin/env bash
# Runs vormacodec on a conformance case (stream byte for byte, reconstruction and decoded
# pictures equal) and on bad input (one-line error, non-zero exit).
set -u
tool=$1
data=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

case=shapes-164x120-f3
"$tool" encode --size 164x120 --format 3 --quality 50 --complexity 50 --keyint 50 \
    --recon "$tmp/r.bgr" "$data/$case.bgr" "$tmp/s.vfs" >"$tmp/out" || fail "encode failed"
cmp -s "$tmp/s.vfs" "$data/$case.vfs" || fail "stream differs"
grep -q "^frames 10," "$tmp/out" || fail "no frame count in: $(cat "$tmp/out")"
grep -q "PSNR Y" "$tmp/out" || fail "no PSNR"
"$tool" decode "$tmp/s.vfs" "$tmp/d.bgr" || fail "decode failed"
cmp -s "$tmp/r.bgr" "$tmp/d.bgr" || fail "decoded pictures differ from the reconstruction"
"$tool" info "$tmp/s.vfs" >"$tmp/info" || fail "info failed"
[[ $(wc -l <"$tmp/info") == 10 ]] || fail "info lines"
head -1 "$tmp/info" | grep -q "key 164x120 format 3 colour" || fail "info: $(head -1 "$tmp/info")"

# The efficient encoder: a different stream of the same format, which decodes to its own
# reconstruction in fewer bytes.
"$tool" encode --size 164x120 --format 3 --encoder efficient --recon "$tmp/er.bgr" \
    "$data/$case.bgr" "$tmp/e.vfs" >/dev/null || fail "efficient encode failed"
"$tool" decode "$tmp/e.vfs" "$tmp/ed.bgr" || fail "efficient stream does not decode"
cmp -s "$tmp/er.bgr" "$tmp/ed.bgr" || fail "efficient stream decodes unlike its reconstruction"
cmp -s "$tmp/e.vfs" "$tmp/s.vfs" && fail "efficient stream equals the compatible one"
[[ $(stat -c %s "$tmp/e.vfs") -lt $(stat -c %s "$tmp/s.vfs") ]] || fail "efficient stream not smaller"

# y4m out and back in.
"$tool" decode "$tmp/s.vfs" "$tmp/d.y4m" || fail "decode to y4m failed"
"$tool" encode --format 3 "$tmp/d.y4m" "$tmp/y.vfs" >/dev/null || fail "encode from y4m failed"

expect_error() {  # expect_error WHAT-IN-MESSAGE command...
    local what=$1; shift
    if "$@" >/dev/null 2>"$tmp/err"; then fail "$* succeeded"; fi
    [[ $(wc -l <"$tmp/err") -ge 1 ]] || fail "$*: no message"
    grep -qi "$what" "$tmp/err" || fail "$*: message '$(cat "$tmp/err")' lacks '$what'"
}
expect_error "cannot open" "$tool" decode "$tmp/missing.vfs" "$tmp/x.bgr"
expect_error "needs --size" "$tool" encode "$data/$case.bgr" "$tmp/x.vfs"
expect_error "not supported" "$tool" encode --size 322x240 "$data/$case.bgr" "$tmp/x.vfs"
head -c 1000 "$data/$case.bgr" >"$tmp/short.bgr"
expect_error "truncated" "$tool" encode --size 164x120 --format 3 "$tmp/short.bgr" "$tmp/x.vfs"
head -c 3000 "$data/$case.vfs" >"$tmp/cut.vfs"
expect_error "truncated" "$tool" decode "$tmp/cut.vfs" "$tmp/x.bgr"
expect_error "quality" "$tool" encode --size 164x120 --quality 200 "$data/$case.bgr" "$tmp/x.vfs"
expect_error "compatible or efficient" "$tool" encode --size 164x120 --encoder fast "$data/$case.bgr" "$tmp/x.vfs"
expect_error "unknown command" "$tool" transcode a b
# A damaged frame is reported with its number; decoding goes on.
python3 - "$data/$case.vfs" "$tmp/bad.vfs" <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
n = int.from_bytes(d[0:4], 'little')
first = 4 + n
d[first + 4] = 0x42  # frame 1 no longer starts with the frame marker
open(sys.argv[2], 'wb').write(d)
PY
expect_error "frame 1" "$tool" decode "$tmp/bad.vfs" "$tmp/x.bgr"
[[ $(stat -c %s "$tmp/x.bgr") == $((164 * 120 * 3 * 10)) ]] || fail "decode stopped at damage"
# A key frame that announces an empty picture (0x0, or 0 wide) is damage the tool reports;
# the frames around it still decode.
python3 - "$data/$case.vfs" "$tmp/empty.vfs" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
first = d[: 4 + int.from_bytes(d[0:4], 'little')]
out = first
for f in (bytes([0x0B, 0x07, 0, 0, 0, 0]) + bytes(8), bytes([0x0B, 0x07, 0, 0, 16, 0]) + bytes(8)):
    out += len(f).to_bytes(4, 'little') + f
open(sys.argv[2], 'wb').write(out + first)
PY
for out in x.bgr x.y4m; do
    expect_error "frame 1: damaged: an empty picture of 0x0" "$tool" decode "$tmp/empty.vfs" "$tmp/$out"
    grep -q "frame 2: damaged: an empty picture" "$tmp/err" || fail "0x16: $(cat "$tmp/err")"
done
[[ $(stat -c %s "$tmp/x.bgr") == $((164 * 120 * 3 * 2)) ]] || fail "pictures around empty ones"
if "$tool" info "$tmp/empty.vfs" >"$tmp/info"; then fail "info of empty pictures succeeded"; fi
grep -q "^frame 1: key 0x0 .*(damaged: an empty picture of 0x0)" "$tmp/info" || fail "info: $(cat "$tmp/info")"
echo "all vormacodec checks passed"
