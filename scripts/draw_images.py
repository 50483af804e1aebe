#!/usr/bin/python3
"""Draws the installer's images into resources/image (run once; the PNGs are committed).

Needs Debian's python3-pil. Everything is drawn at 4x and scaled down for smooth edges.
"""
import math
import os
from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "image")
PRODUCTS = {  # product key: (normal colour, hover colour, letter)
    "kestrowan-setup": ("#128cf1", "#59AEF5", "K"),
    "pelora-setup": ("#5f44df", "#8F7CE9", "P"),
    "quillex-setup": ("#128cf1", "#59AEF5", "Q"),
}
S = 4  # supersampling


def canvas(size):
    return Image.new("RGBA", (size * S, size * S), (0, 0, 0, 0))


def save(img, size, *parts):
    path = os.path.join(OUT, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.resize((size, size), Image.LANCZOS).save(path)


def line(d, pts, colour, width):
    d.line([(x * S, y * S) for x, y in pts], fill=colour, width=int(width * S), joint="curve")
    for x, y in (pts[0], pts[-1]):
        r = width * S / 2
        d.ellipse([x * S - r, y * S - r, x * S + r, y * S + r], fill=colour)


def logo(colour, letter):
    img = canvas(64)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([2 * S, 2 * S, 62 * S, 62 * S], radius=14 * S, fill=colour)
    # A bold letter built from strokes, so no font is needed.
    w = 7
    if letter == "K":
        line(d, [(22, 16), (22, 48)], "white", w)
        line(d, [(42, 16), (24, 33), (43, 48)], "white", w)
    elif letter == "P":
        line(d, [(22, 16), (22, 48)], "white", w)
        d.arc([18 * S, 16 * S, 46 * S, 38 * S], start=-90, end=90, fill="white", width=w * S)
        line(d, [(22, 16), (32, 16)], "white", w)
        line(d, [(22, 38), (32, 38)], "white", w)
    else:
        d.ellipse([16 * S, 14 * S, 48 * S, 46 * S], outline="white", width=w * S)
        line(d, [(37, 38), (46, 49)], "white", w)
    return img


def minimise(colour):
    img = canvas(48)
    line(ImageDraw.Draw(img), [(16, 24), (32, 24)], colour, 2.5)
    return img


def close(colour):
    img = canvas(48)
    d = ImageDraw.Draw(img)
    line(d, [(17, 17), (31, 31)], colour, 2.5)
    line(d, [(31, 17), (17, 31)], colour, 2.5)
    return img


def arrow():
    # The language list's drop-down arrow: a small caret pointing down.
    img = canvas(40)
    d = ImageDraw.Draw(img)
    d.polygon([(12 * S, 15 * S), (28 * S, 15 * S), (20 * S, 25 * S)], fill="#6b6b6b")
    return img


def chevron(up):
    img = canvas(40)
    pts = [(13, 24), (20, 17), (27, 24)] if up else [(13, 17), (20, 24), (27, 17)]
    line(ImageDraw.Draw(img), pts, "#555555", 2.5)
    return img


def folder():
    img = canvas(40)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([8 * S, 11 * S, 20 * S, 17 * S], radius=2 * S, fill="#7a7a7a")
    d.rounded_rectangle([8 * S, 14 * S, 32 * S, 30 * S], radius=3 * S, fill="#8a8a8a")
    return img


def loading():
    img = canvas(48)
    d = ImageDraw.Draw(img)
    dots = 10
    for i in range(dots):
        a = 2 * math.pi * i / dots
        x, y = 24 + 16 * math.cos(a), 24 + 16 * math.sin(a)
        r = 1.6 + 2.2 * i / (dots - 1)
        alpha = int(90 + 165 * i / (dots - 1))
        d.ellipse([(x - r) * S, (y - r) * S, (x + r) * S, (y + r) * S], fill=(255, 255, 255, alpha))
    return img


def main():
    save(arrow(), 40, "arrow.png")
    save(chevron(True), 40, "chevron-up.png")
    save(chevron(False), 40, "chevron-down.png")
    save(folder(), 40, "file.png")
    save(loading(), 48, "loading.png")
    for key, (normal, hover, letter) in PRODUCTS.items():
        save(logo(normal, letter), 64, "logo-%s.png" % key)
        save(minimise("#8c8c8c"), 48, key, "min_n.png")
        save(minimise(hover), 48, key, "min_h.png")
        save(close("#8c8c8c"), 48, key, "close_n.png")
        save(close(hover), 48, key, "close_h.png")


if __name__ == "__main__":
    main()
