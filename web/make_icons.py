#!/usr/bin/env python3
"""Draws the page's icons with the game's own renderer: the character and a ball
(web/icon_scene.json), taken by the desktop build offscreen, the middle square cut out and scaled
to icon-512.png, icon-192.png and favicon.ico (a 48 px PNG inside). The square's edges are plain
background, so a launcher's mask (circle, squircle) cuts nothing of the picture.

    web/make_icons.py build/release/app/freezecatch

Python's standard library only; the icons it writes are committed beside it.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"make_icons: {path} is not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                sys.exit(f"make_icons: {path}: depth {depth}, colour type {colour} not read here")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append(bytes(line[x] for x in range(stride) if x % channels < 3))
    return width, height, rows


def png_bytes(size, pixels):
    """An RGB PNG of `size`x`size` from a flat list of (r, g, b)."""
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for r, g, b in pixels[y * size : (y + 1) * size]:
            raw += bytes((r, g, b))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def scaled(square, side, size):
    """The `side`-pixel square (rows of RGB bytes) averaged down to `size` pixels a side."""
    out = []
    for y in range(size):
        y0, y1 = y * side // size, max((y + 1) * side // size, y * side // size + 1)
        for x in range(size):
            x0, x1 = x * side // size, max((x + 1) * side // size, x * side // size + 1)
            total = [0, 0, 0]
            for row in square[y0:y1]:
                for px in range(x0, x1):
                    for c in range(3):
                        total[c] += row[px * 3 + c]
            n = (y1 - y0) * (x1 - x0)
            out.append(tuple((t + n // 2) // n for t in total))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    game = sys.argv[1]
    work = tempfile.mkdtemp(prefix="fc-icons-")
    try:
        shot = os.path.join(work, "icon.png")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        subprocess.run(
            [game, "play", "--scene", os.path.join(HERE, "icon_scene.json"), "--frames", "3",
             "--screenshot", shot, "--data-dir", work],
            env=env, check=True, stdout=subprocess.DEVNULL,
        )
        width, height, rows = read_png(shot)
        side = min(width, height)
        top, left = (height - side) // 2, (width - side) // 2
        square = [row[left * 3 : (left + side) * 3] for row in rows[top : top + side]]
        for size in (512, 192):
            with open(os.path.join(HERE, f"icon-{size}.png"), "wb") as f:
                f.write(png_bytes(size, scaled(square, side, size)))
        # An icon file holding one PNG image.
        favicon = png_bytes(48, scaled(square, side, 48))
        entry = struct.pack("<BBBBHHII", 48, 48, 0, 0, 1, 32, len(favicon), 6 + 16)
        with open(os.path.join(HERE, "favicon.ico"), "wb") as f:
            f.write(struct.pack("<HHH", 0, 1, 1) + entry + favicon)
        print(f"make_icons: icon-512.png, icon-192.png, favicon.ico from a {width}x{height} frame")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
