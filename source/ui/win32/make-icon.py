#!/usr/bin/env python3
"""Writes strakel.ico, the program icon of strakel.exe: the 32 x 32 picture of
../strakel.png as one 256-colour image with a transparency mask.

    python3 make-icon.py ../strakel.png strakel.ico

ImageMagick reads the picture; it writes too few bits per pixel itself when a
picture has as few colours as this one, so the icon file is put together here.
"""

import struct
import subprocess
import sys

SIZE = 32


def rgba_pixels(png):
    raw = subprocess.run(
        ["convert", png, "-resize", f"{SIZE}x{SIZE}!", "-type", "TrueColorAlpha", "-depth", "8", "rgba:-"],
        check=True, capture_output=True).stdout
    if len(raw) != SIZE * SIZE * 4:
        sys.exit(f"make-icon: expected {SIZE}x{SIZE} pixels from {png}")
    return [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def icon(pixels):
    colours = sorted({(r, g, b) for r, g, b, a in pixels if a >= 128} | {(0, 0, 0)})
    if len(colours) > 256:
        sys.exit("make-icon: the picture has more than 256 colours")
    index = {colour: i for i, colour in enumerate(colours)}
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in colours)
    palette += b"\0" * (4 * (256 - len(colours)))

    # Rows bottom-up; transparent pixels are black in the colour bits and set
    # in the mask, whose rows are padded to four bytes.
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):
        row = pixels[y * SIZE:(y + 1) * SIZE]
        xor_rows.append(bytes(index[(r, g, b)] if a >= 128 else index[(0, 0, 0)] for r, g, b, a in row))
        bits = 0
        for r, g, b, a in row:
            bits = (bits << 1) | (a < 128)
        and_rows.append(bits.to_bytes(SIZE // 8, "big"))
    image = (struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0, 0, 0, 0, 256, 0)
             + palette + b"".join(xor_rows) + b"".join(and_rows))

    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return header + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-icon.py PICTURE.png OUTPUT.ico")
    with open(sys.argv[2], "wb") as out:
        out.write(icon(rgba_pixels(sys.argv[1])))


if __name__ == "__main__":
    main()
