#!/usr/bin/env python3
"""Writes the control's two bitmaps: 32 x 32 pixels, 4 bits per pixel, the standard 16-colour palette,
uncompressed. Light grey with "JK" (upper half) and "VAR" (lower half) in blue; the design-time image
has a one-pixel black frame along all four edges.

    tools/make-bitmaps.py resources/
writes resources/jkvariant_toolbox.bmp (bitmap 1) and resources/jkvariant_design.bmp (bitmap 201).
"""
import os
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GREY, BLUE = 0, 7, 12
SIZE = 32

# Letters of 5 x 7 cells.
GLYPHS = {
    "J": ["..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
}


def put_text(pixels, text, left, top, scale_x, scale_y, gap):
    x = left
    for letter in text:
        for row, line in enumerate(GLYPHS[letter]):
            for col, cell in enumerate(line):
                if cell != "#":
                    continue
                for dy in range(scale_y):
                    for dx in range(scale_x):
                        pixels[top + row * scale_y + dy][x + col * scale_x + dx] = BLUE
        x += 5 * scale_x + gap


def picture(framed):
    pixels = [[GREY] * SIZE for _ in range(SIZE)]
    # JK: 10 x 14 letters, rows 1 to 14; VAR: 5 x 14 letters, rows 17 to 30.
    put_text(pixels, "JK", 5, 1, 2, 2, 2)
    put_text(pixels, "VAR", 5, 17, 1, 2, 3)
    if framed:
        for i in range(SIZE):
            pixels[0][i] = pixels[SIZE - 1][i] = pixels[i][0] = pixels[i][SIZE - 1] = BLACK
    return pixels


def bmp(pixels):
    row_bytes = SIZE // 2
    image = bytearray()
    for row in reversed(pixels):  # bottom-up
        for x in range(0, SIZE, 2):
            image.append(row[x] << 4 | row[x + 1])
    assert len(image) == row_bytes * SIZE
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(image), 3780, 3780, 16, 16)
    return header + info + palette + bytes(image)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources"
    for name, framed in (("jkvariant_toolbox.bmp", False), ("jkvariant_design.bmp", True)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp(picture(framed)))


if __name__ == "__main__":
    main()
