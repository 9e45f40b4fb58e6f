#!/bin/sh
# Decodes CodecBench's camera-like scene (640x480, 400 frames) with ffmpeg's H.264 decoder on
# one thread and prints its frames per second: a yardstick for the codec's own decoding rate
# (BM_Decode/w:640/h:480/format:3/key:0/picture:1) on the machine at hand. The stream is
# x264's 4:2:0 at about the codec's bit rate for the scene at quality 50. Needs ffmpeg with
# libx264 (Debian: apt-get install ffmpeg), which the project itself does not use.
# Usage: bench/codec/h264-yardstick.sh [BUILD_DIR] [CPU]   (defaults build/release, CPU 0)
set -eu
build=${1:-build/release}
cpu=${2:-0}
frames=400
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/codec/camera_scene_frames" 640 480 $frames |
    ffmpeg -loglevel error -f rawvideo -pix_fmt bgr24 -s 640x480 -r 20 -i - -pix_fmt yuv420p \
        -c:v libx264 -preset medium -tune zerolatency -b:v 760k -g 250 "$work/scene.h264"
bytes=$(wc -c <"$work/scene.h264")
[ "$bytes" -gt 0 ] || { echo "no stream was made" >&2; exit 1; }
for run in 1 2 3; do
    utime=$(taskset -c "$cpu" ffmpeg -threads 1 -benchmark -i "$work/scene.h264" -f null - 2>&1 |
        sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p')
    echo "ffmpeg H.264 decode, run $run: $(awk "BEGIN { printf \"%.0f\", $frames / $utime }") frames/s" \
        "($((bytes / frames)) bytes per frame, one thread, CPU $cpu)"
done
