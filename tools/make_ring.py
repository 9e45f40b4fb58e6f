#!/usr/bin/env python3
"""Writes resources/ring.wav: the phone's ring, 8-bit unsigned mono PCM at 11025 Hz.

One ring period of about 0.9 s: a short two-tone burst (440 Hz + 480 Hz, softly
faded in and out) followed by silence. The sound starts and ends at the silence
level so that playing it in a loop leaves neither gap nor click.

Usage: tools/make_ring.py [output path]   (default: resources/ring.wav)
"""
import math
import os
import struct
import sys

RATE = 11025
SAMPLES = 9900            # 0.898 s
BURST = int(0.40 * RATE)  # tone part
FADE = int(0.01 * RATE)   # 10 ms ramps at both ends of the burst


def samples():
    out = bytearray()
    for i in range(SAMPLES):
        if i < BURST:
            t = i / RATE
            v = 0.5 * (math.sin(2 * math.pi * 440 * t) + math.sin(2 * math.pi * 480 * t))
            gain = min(1.0, i / FADE, (BURST - 1 - i) / FADE)
            s = 128 + round(100 * gain * v)
        else:
            s = 128
        out.append(max(0, min(255, s)))
    return bytes(out)


def wav(data):
    fmt = struct.pack('<HHIIHH', 1, 1, RATE, RATE, 1, 8)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(data)) + data
    if len(data) % 2:
        body += b'\0'
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'resources', 'ring.wav')
    with open(path, 'wb') as f:
        f.write(wav(samples()))


if __name__ == '__main__':
    main()
