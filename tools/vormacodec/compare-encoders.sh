#!/usr/bin/env bash
# Encodes the same pictures with two vormacodec binaries over a grid of settings (formats,
# qualities, complexities, key-frame intervals, grey, picture sizes and contents) and
# compares their streams and reconstructions byte for byte. For changes to the encoder that
# must not change a single byte it writes: build the binary before the change in a scratch
# folder and give both.
#
# usage: compare-encoders.sh OLD-VORMACODEC NEW-VORMACODEC SCENE-TOOL [FRAMES]
#   SCENE-TOOL  bench/codec/camera_scene_frames of a build: the camera-like pictures
#   FRAMES      frames per input (default 12)
# Prints one line per input and a summary; exits 1 on the first difference.
set -u
old=$1
new=$2
scene=$3
frames=${4:-12}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Camera-like scenes at several sizes, among them widths that are no multiple of 8 or 16,
# then noise and a scene cut (camera, noise, camera again) for the intra and wide searches.
make_inputs() {
    local size
    for size in 176x144 320x240 640x480 164x120 200x100 328x244; do
        "$scene" "${size%x*}" "${size#*x}" "$frames" >"$tmp/camera-$size.bgr" || return 1
    done
    python3 - "$tmp" "$frames" <<'PY' || return 1
import random, sys
folder, frames = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
w, h = 176, 144
open(f"{folder}/noise-{w}x{h}.bgr", "wb").write(rng.randbytes(w * h * 3 * frames))
camera = open(f"{folder}/camera-{w}x{h}.bgr", "rb").read()
frame = w * h * 3
third = max(1, frames // 3)
cut = camera[: third * frame] + rng.randbytes(third * frame)
cut += camera[len(cut) : frames * frame]
open(f"{folder}/cut-{w}x{h}.bgr", "wb").write(cut)
PY
}

# The size rules of each format: width a multiple of 4 (3) or 8 (5), height of 2 or 4.
supports() {  # supports FORMAT W H
    if [[ $1 == 3 ]]; then (($2 % 4 == 0 && $3 % 2 == 0)); else (($2 % 8 == 0 && $3 % 4 == 0)); fi
}

make_inputs || { echo "cannot make the inputs"; exit 1; }
runs=0
for input in "$tmp"/*.bgr; do
    name=$(basename "$input" .bgr)
    size=${name##*-}
    w=${size%x*} h=${size#*x}
    count=0
    for format in 3 5; do
        supports "$format" "$w" "$h" || continue
        settings=()
        for quality in 0 25 50 75 90 100; do
            for complexity in 0 50 100; do
                settings+=("--quality $quality --complexity $complexity")
            done
        done
        settings+=("--grey" "--grey --quality 80 --complexity 0" "--keyint 0" "--keyint 3"
                   "--keyint 1 --quality 60" "--quality 40 --complexity 20 --keyint 5")
        for s in "${settings[@]}"; do
            for tool in old new; do
                # shellcheck disable=SC2086
                "${!tool}" encode --size "$size" --format "$format" $s --recon "$tmp/$tool.rec" \
                    "$input" "$tmp/$tool.vfs" >"$tmp/$tool.out" 2>&1 ||
                    { echo "$tool failed: $name format $format $s"; cat "$tmp/$tool.out"; exit 1; }
                # Everything the tool prints but its speed.
                grep -v "frames per second" "$tmp/$tool.out" >"$tmp/$tool.txt"
            done
            for part in vfs rec txt; do
                cmp -s "$tmp/old.$part" "$tmp/new.$part" ||
                    { echo "DIFFERENT $part: $name format $format $s"; exit 1; }
            done
            count=$((count + 1))
        done
    done
    echo "$name: $count settings, streams and reconstructions equal"
    runs=$((runs + count))
done
echo "all $runs encodings equal byte for byte"
