#!/usr/bin/env python3
"""Draws the transfer dialog's animation (cool.gif): a sheet of paper flying in an arc from one
folder to another, on a transparent ground. Run it again after a change; the GIF is committed.
No imaging library needed: the frames are drawn into palette indices and written as a GIF with
its own LZW encoder."""

import math
import struct
import sys

W, H = 272, 60
FRAMES = 16
# 0 transparent, then the drawing's colours.
PALETTE = [
    (255, 255, 255), (214, 160, 38), (246, 200, 84), (120, 84, 10),
    (250, 250, 250), (90, 110, 140), (60, 120, 200), (180, 190, 205),
]


def blank():
    return [[0] * W for _ in range(H)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(H, y1)):
        row = img[y]
        for x in range(max(0, x0), min(W, x1)):
            row[x] = colour


def folder(img, x, y):
    rect(img, x, y, x + 18, y + 6, 1)          # tab
    rect(img, x, y + 5, x + 52, y + 40, 1)     # back
    rect(img, x + 1, y + 12, x + 51, y + 39, 2)  # front
    rect(img, x, y + 39, x + 52, y + 40, 3)    # shadow line


def sheet(img, cx, cy):
    x, y = int(cx) - 8, int(cy) - 10
    rect(img, x, y, x + 16, y + 20, 5)
    rect(img, x + 1, y + 1, x + 15, y + 19, 4)
    for line in range(4):
        rect(img, x + 3, y + 4 + line * 4, x + 13, y + 5 + line * 4, 6 if line == 0 else 7)


def frame(index):
    img = blank()
    folder(img, 12, 14)
    folder(img, W - 64, 14)
    t = index / FRAMES
    x = 38 + (W - 38 - 38) * t
    y = 28 - math.sin(math.pi * t) * 22
    sheet(img, x, y)
    return img


def lzw(pixels, min_size=8):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, bits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal acc, bits
        acc |= code << bits
        bits += size
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    size = min_size + 1
    table = {(i,): i for i in range(clear)}
    emit(clear, size)
    current = (pixels[0],)
    for p in pixels[1:]:
        grown = current + (p,)
        if grown in table:
            current = grown
            continue
        emit(table[current], size)
        next_code = len(table) + 2
        if next_code < 4096:
            table[grown] = next_code
            if next_code == (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            size = min_size + 1
        current = (p,)
    emit(table[current], size)
    emit(end, size)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path):
    table = PALETTE + [(0, 0, 0)] * (256 - len(PALETTE))
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", W, H, 0xF7, 0, 0)  # global table of 256 colours
    for r, g, b in table:
        gif += bytes((r, g, b))
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for index in range(FRAMES):
        # 60 ms per frame, colour 0 transparent, each frame replaces the last.
        gif += b"\x21\xF9\x04" + bytes((0x09,)) + struct.pack("<H", 6) + b"\x00\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        pixels = [p for row in frame(index) for p in row]
        gif += b"\x08" + sub_blocks(lzw(pixels))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    write_gif(sys.argv[1] if len(sys.argv) > 1 else "cool.gif")
