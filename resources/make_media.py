#!/usr/bin/env python3
"""Writes the program icon "selkora.ico" and the alarm sound "alarm_1.wav" beside this script.

Both are drawn and synthesised here from nothing but the standard library, so they can be
made again and changed: run `python3 resources/make_media.py`.
"""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def icon_pixel(x, y, size):
    """RGBA of one pixel: a sea-blue disc with a white wave crossing it."""
    c = (size - 1) / 2
    r = math.hypot(x - c, y - c)
    if r > size * 0.47:
        return (0, 0, 0, 0)
    u = x / size
    wave_y = size * (0.5 + 0.12 * math.sin(2 * math.pi * 1.5 * u))
    if abs(y - wave_y) < size * 0.06:
        return (248, 248, 242, 255)
    if y > wave_y:
        return (18, 84, 140, 255)  # water
    return (31, 119, 180, 255)  # sky


def dib(size):
    """A 32-bit BMP image as an ICO entry holds it: bottom-up BGRA rows, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):
        rows.append(b"".join(struct.pack("BBBB", b, g, r, a)
                             for r, g, b, a in (icon_pixel(x, y, size) for x in range(size))))
    mask_row = bytes(((size + 31) // 32) * 4)
    return header + b"".join(rows) + mask_row * size


def write_icon(path, sizes=(16, 32, 48, 64)):
    images = [dib(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def write_alarm(path, rate=22050):
    """Two falling tones and a short pause: 0.9 s that loops without a click."""
    samples = []
    for freq, length in ((880.0, 0.3), (660.0, 0.3), (0.0, 0.3)):
        n = int(rate * length)
        for i in range(n):
            envelope = min(1.0, i / 200, (n - i) / 200)
            value = 0.5 * envelope * math.sin(2 * math.pi * freq * i / rate) if freq else 0.0
            samples.append(int(value * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    write_icon(os.path.join(HERE, "selkora.ico"))
    write_alarm(os.path.join(HERE, "alarm_1.wav"))
