#!/usr/bin/env python3
"""Draws the program's raster artwork: icons/fire.gif and icons/icon.ico.

Only the Python standard library is used. Both pictures are drawn from signed
distance functions, so every size is rendered directly rather than scaled.
The output is deterministic: running the script again rewrites identical files.

    python3 tools/make_icons.py            # writes into <repo>/icons
    python3 tools/make_icons.py OUT_DIR    # writes into OUT_DIR
"""

import math
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------- shape helpers

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def lerp(a, b, t):
    return a + (b - a) * t


def mix_rgb(c1, c2, t):
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


def hex_rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def sd_round_rect(x, y, cx, cy, half_w, half_h, radius):
    """Signed distance to a rounded rectangle (negative inside)."""
    qx = abs(x - cx) - half_w + radius
    qy = abs(y - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def sd_ring(x, y, cx, cy, radius, width):
    return abs(math.hypot(x - cx, y - cy) - radius) - width / 2


def sd_segment(x, y, ax, ay, bx, by, width):
    """Signed distance to a line segment with round caps."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = clamp((px * dx + py * dy) / (dx * dx + dy * dy))
    return math.hypot(px - dx * t, py - dy * t) - width / 2


def coverage(distance_px):
    """Anti-aliased coverage of a pixel whose centre is distance_px from an edge."""
    return clamp(0.5 - distance_px)


# ---------------------------------------------------------------- PNG and ICO

def png_bytes(width, height, rgba_rows):
    """An 8-bit RGBA PNG from rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)  # filter type: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico_bytes(images):
    """An icon file from (size, png_data) pairs; every entry declares 32 bits per pixel."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    payload = b""
    for size, data in images:
        dim = 0 if size >= 256 else size  # 0 stands for 256 in the directory
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        payload += data
        offset += len(data)
    return out + entries + payload


def draw_app_icon(size):
    """The application icon: a blue rounded square carrying a white key."""
    top, bottom = hex_rgb("#62a4ee"), hex_rgb("#3478c8")
    rim = hex_rgb("#2a63a8")
    white = (255, 255, 255)
    px = 1.0 / size
    # Thin strokes vanish at 16 px, so each stroke is at least about 1.6 px wide.
    stroke = max(0.085, 1.6 * px)
    rim_width = max(0.02, 1.0 * px)
    rows = []
    for j in range(size):
        row = []
        y = (j + 0.5) * px
        base = mix_rgb(top, bottom, y)
        for i in range(size):
            x = (i + 0.5) * px
            d_box = sd_round_rect(x, y, 0.5, 0.5, 0.47, 0.47, 0.2)
            alpha = coverage(d_box / px)
            if alpha <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            # A slightly darker rim just inside the edge lifts the square off light backgrounds.
            colour = mix_rgb(base, rim, coverage((-d_box - rim_width) / px))
            d_key = min(
                sd_ring(x, y, 0.33, 0.5, 0.13, stroke),
                sd_segment(x, y, 0.46, 0.5, 0.80, 0.5, stroke),
                sd_segment(x, y, 0.70, 0.5, 0.70, 0.65, stroke),
                sd_segment(x, y, 0.80, 0.5, 0.80, 0.61, stroke),
            )
            colour = mix_rgb(colour, white, coverage(d_key / px))
            row.append(tuple(int(round(c)) for c in colour) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


# ---------------------------------------------------------------- GIF

def lzw_encode(indices, min_code_size):
    """GIF-flavoured LZW: variable-width codes packed least significant bit first."""
    clear_code = 1 << min_code_size
    end_code = clear_code + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh_table():
        return {(-1, i): i for i in range(clear_code)}, end_code + 1, min_code_size + 1

    table, next_code, width = fresh_table()
    emit(clear_code, width)
    prefix = -1
    for value in indices:
        key = (prefix, value)
        if prefix == -1:
            prefix = table[key]
            continue
        if key in table:
            prefix = table[key]
            continue
        emit(prefix, width)
        if next_code < 4096:
            table[key] = next_code
            # The decoder learns this entry one code later, so the width grows once
            # a code that no longer fits the current width has been assigned.
            if next_code == (1 << width) and width < 12:
                width += 1
            next_code += 1
        else:
            # Table full: start over so the codes stay within 12 bits.
            emit(clear_code, width)
            table, next_code, width = fresh_table()
        prefix = table[(-1, value)]
    if prefix != -1:
        emit(prefix, width)
    emit(end_code, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        piece = data[start:start + 255]
        out.append(len(piece))
        out += piece
    out.append(0)
    return bytes(out)


def gif_bytes(width, height, palette, frames, delay_cs, transparent_index):
    """An endlessly looping GIF89a; palette has a power-of-two length of at least 4."""
    bits = max(2, (len(palette) - 1).bit_length())
    assert len(palette) == 1 << bits
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (bits - 1), transparent_index, 0)
    for r, g, b in palette:
        out += bytes((r, g, b))
    # NETSCAPE2.0 application extension: loop count 0 means forever.
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"
    for frame in frames:
        # Graphic control: dispose to background (so no earlier flame shows through), transparency on.
        out += b"\x21\xf9\x04" + struct.pack("<BHBB", (2 << 2) | 1, delay_cs, transparent_index, 0)
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out.append(bits)
        out += sub_blocks(lzw_encode(frame, bits))
    out += b"\x3b"
    return bytes(out)


FLAME_RAMP = [hex_rgb(c) for c in ("#b8280e", "#e14b12", "#f57a14", "#ffa21f", "#ffc93a", "#ffe67a", "#fff6c8")]
FLAME_LEVELS = 31  # palette entries 1..31; entry 0 is transparent


def flame_palette():
    palette = [(0, 0, 0)]
    for k in range(FLAME_LEVELS):
        t = k / (FLAME_LEVELS - 1) * (len(FLAME_RAMP) - 1)
        i = min(int(t), len(FLAME_RAMP) - 2)
        palette.append(tuple(int(round(c)) for c in mix_rgb(FLAME_RAMP[i], FLAME_RAMP[i + 1], t - i)))
    return palette


def flame_distance(x, y, base_y, height, radius, sway, lean):
    """Approximate signed distance (in picture units) to a tear-drop flame.

    The flame stands on base_y, is round at the bottom and narrows to a tip
    `height` above it; the tip is pushed sideways by `sway`, the body by `lean`.
    """
    t = (base_y - y) / height  # 0 at the bottom, 1 at the tip
    if t < -radius / height or t > 1.0:
        return 1.0
    bottom = radius / height  # the round part spans one radius above the base
    centre = 0.5 + lean * t + sway * t * t
    if t < bottom:
        # Round bottom: a circle of `radius` whose centre sits one radius above the base.
        return math.hypot(x - centre, (base_y - radius) - y) - radius
    s = (t - bottom) / (1.0 - bottom)
    half_width = radius * (1.0 - s) ** 1.25 * (1.0 + 0.25 * math.sin(math.pi * s))
    return abs(x - centre) - half_width


def draw_flame(size, frame, frame_count):
    """One frame as palette indices; the motion is periodic so the loop has no seam."""
    phase = 2 * math.pi * frame / frame_count
    px = 1.0 / size
    wobble = math.sin(phase) + 0.45 * math.sin(2 * phase + 1.3)
    flicker = math.sin(2 * phase + 0.4) + 0.5 * math.sin(3 * phase + 2.1)
    layers = [
        # (height, radius, sway, lean, heat reached inside)
        (0.86 + 0.05 * flicker, 0.30, 0.10 * wobble, 0.02 * math.sin(phase + 0.5), 0.30),
        (0.64 + 0.06 * math.sin(2 * phase + 1.9), 0.22, -0.08 * math.sin(phase + 0.9), 0.0, 0.62),
        (0.40 + 0.05 * math.sin(3 * phase + 0.7), 0.13, 0.05 * math.sin(phase + 2.6), 0.0, 1.0),
    ]
    base_y = 0.95
    pixels = []
    for j in range(size):
        y = (j + 0.5) * px
        for i in range(size):
            x = (i + 0.5) * px
            outer = flame_distance(x, y, base_y, *layers[0][:4])
            if outer > 0.0:
                pixels.append(0)
                continue
            heat = 0.0
            for height, radius, sway, lean, level in layers:
                inside = coverage(flame_distance(x, y, base_y, height, radius, sway, lean) / (1.6 * px))
                heat = max(heat, inside * level)
            # A little hotter low down, cooler towards the tips.
            heat = clamp(heat + 0.12 * ((y - 0.35) / 0.6) - 0.04)
            pixels.append(1 + int(round(heat * (FLAME_LEVELS - 1))))
    return pixels


# ---------------------------------------------------------------- main

def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
    os.makedirs(out_dir, exist_ok=True)

    gif_size, frame_count = 44, 8
    frames = [draw_flame(gif_size, k, frame_count) for k in range(frame_count)]
    with open(os.path.join(out_dir, "fire.gif"), "wb") as f:
        f.write(gif_bytes(gif_size, gif_size, flame_palette(), frames, delay_cs=9, transparent_index=0))

    images = [(s, png_bytes(s, s, draw_app_icon(s))) for s in (16, 32, 64, 128, 256)]
    with open(os.path.join(out_dir, "icon.ico"), "wb") as f:
        f.write(ico_bytes(images))


if __name__ == "__main__":
    main(sys.argv)
