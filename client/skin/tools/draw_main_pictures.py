#!/usr/bin/env python3
"""Draws the main window's pictures (tabs, device icons, row buttons, call states, default avatar,
menu background, tray icon) into skin/VeltroRes. Plain shapes, no outside assets."""
import math
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def blend(self, x, y, rgba, cover=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = rgba
        a = a * min(cover, 1.0) / 255.0
        br, bg, bb, ba = self.px[y][x]
        ba /= 255.0
        oa = a + ba * (1 - a)
        if oa <= 0:
            return
        mix = lambda s, d: int(round((s * a + d * ba * (1 - a)) / oa))
        self.px[y][x] = (mix(r, br), mix(g, bg), mix(b, bb), int(round(oa * 255)))

    def shape(self, inside, rgba, samples=4):
        for y in range(self.h):
            for x in range(self.w):
                hits = sum(inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                           for i in range(samples) for j in range(samples))
                if hits:
                    self.blend(x, y, rgba, hits / (samples * samples))

    def rect(self, x0, y0, x1, y1, rgba, radius=0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 + 1e-9
        self.shape(inside, rgba)

    def circle(self, cx, cy, r, rgba):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba)

    def ring(self, cx, cy, r, width, rgba):
        self.shape(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba)

    def polygon(self, pts, rgba):
        def inside(x, y):
            c = False
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[i - 1]
                if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                    c = not c
            return c
        self.shape(inside, rgba)

    def line(self, x0, y0, x1, y1, width, rgba):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
        self.shape(inside, rgba)

    def save(self, path):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)
        chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


BLUE = (0x4C, 0xC1, 0xEF, 255)
DARK = (0x33, 0x33, 0x33, 255)
GREY = (0xC6, 0xC6, 0xC6, 255)
WHITE = (255, 255, 255, 255)
GREEN = (0x3C, 0xB3, 0x71, 255)
ORANGE = (0xF0, 0x8C, 0x2E, 255)
RED = (0xE0, 0x4B, 0x4B, 255)


def person(c, cx, cy, s, colour):
    c.circle(cx, cy - s * 0.25, s * 0.22, colour)
    c.shape(lambda x, y: ((x - cx) / (s * 0.42)) ** 2 + ((y - cy - s * 0.42) / (s * 0.34)) ** 2 <= 1
            and y <= cy + s * 0.46, colour)


def handset(c, cx, cy, s, colour):
    c.line(cx - s * 0.28, cy - s * 0.28, cx + s * 0.28, cy + s * 0.28, s * 0.16, colour)
    c.circle(cx - s * 0.3, cy - s * 0.3, s * 0.14, colour)
    c.circle(cx + s * 0.3, cy + s * 0.3, s * 0.14, colour)


def camera(c, cx, cy, s, colour):
    c.rect(cx - s * 0.38, cy - s * 0.22, cx + s * 0.12, cy + s * 0.22, colour, s * 0.06)
    c.polygon([(cx + s * 0.14, cy), (cx + s * 0.4, cy - s * 0.2), (cx + s * 0.4, cy + s * 0.2)], colour)


def tab(name, pushed, glyph):
    c = Canvas(90, 36)
    if pushed:
        c.rect(0, 0, 90, 36, BLUE)
    else:
        c.rect(0, 0, 90, 36, (0xF2, 0xF2, 0xF2, 255))
        c.rect(0, 34, 90, 36, GREY)
    glyph(c, 45, 18, 26, WHITE if pushed else DARK)
    return name, c


def round_button(colour, glyph, size=32):
    c = Canvas(size, size)
    c.circle(size / 2, size / 2, size / 2 - 0.5, colour)
    glyph(c, size / 2, size / 2, size * 0.7, WHITE)
    return c


def device(kind):
    c = Canvas(16, 16)
    if kind == "tuvik":  # the video phone: a screen on a stand
        c.rect(1, 2, 15, 11, BLUE, 1.5)
        c.rect(3, 4, 13, 9, WHITE)
        c.rect(6, 11, 10, 14, DARK)
    elif kind == "phone":
        c.rect(4, 1, 12, 15, GREEN, 1.5)
        c.rect(5.5, 3, 10.5, 12, WHITE)
        c.circle(8, 13.5, 0.8, WHITE)
    else:  # pc
        c.rect(1, 2, 15, 11, DARK, 1)
        c.rect(2.5, 3.5, 13.5, 9.5, (0x9A, 0xD8, 0xF2, 255))
        c.rect(4, 12.5, 12, 14, DARK)
    return c


def call_state(incoming):
    c = Canvas(16, 16)
    handset(c, 8, 8, 12, GREEN if incoming else BLUE)
    if incoming:
        c.polygon([(15, 1), (15, 6), (10, 1)], GREEN)
    else:
        c.polygon([(10, 1), (15, 1), (15, 6)], BLUE)
    return c


def pictures():
    yield tab("tab_contact_normal.png", False, person)
    yield tab("tab_contact_pushed.png", True, person)
    yield tab("tab_calllog_normal.png", False, handset)
    yield tab("tab_calllog_pushed.png", True, handset)
    for kind in ("tuvik", "phone", "pc"):
        yield kind + ".png", device(kind)
    grey = Canvas(32, 32)
    grey.rect(0, 0, 32, 32, GREY, 4)
    yield "ic_bnt_grey_disable.png", grey
    logo = Canvas(48, 48)
    logo.rect(0, 0, 48, 48, (0xDD, 0xE6, 0xEC, 255), 6)
    person(logo, 24, 24, 40, (0x9C, 0xAE, 0xBB, 255))
    yield "ic_defult_logo.png", logo
    # setting_tabbtn_clicked.png, also a row's logo ground, is the settings window's tab picture.
    yield "ic_callin_connected.png", call_state(True)
    yield "ic_callout_connected.png", call_state(False)
    yield "ic_video_call.png", round_button(BLUE, camera)
    yield "ic_video_call_hot.png", round_button((0x2A, 0xA5, 0xDA, 255), camera)
    yield "ic_ip_call.png", round_button(GREEN, handset)
    yield "ic_ip_call_hot.png", round_button((0x2E, 0x99, 0x5E, 255), handset)
    delete = Canvas(20, 20)
    delete.circle(10, 10, 9.5, RED)
    delete.line(6, 6, 14, 14, 2.2, WHITE)
    delete.line(14, 6, 6, 14, 2.2, WHITE)
    yield "ic_delete.png", delete
    menu = Canvas(60, 40)  # resource 111: the menus' background, corner 30,8,8,8
    menu.rect(0, 0, 60, 40, (0xB0, 0xB0, 0xB0, 255), 4)
    menu.rect(1, 1, 59, 39, WHITE, 3.5)
    menu.rect(1, 1, 28, 39, (0xF0, 0xF6, 0xFA, 255), 3.5)
    yield "menu_bk.png", menu
    tray = Canvas(32, 32)  # resource 114: the program's icon
    tray.circle(16, 16, 15.5, BLUE)
    camera(tray, 16, 16, 24, WHITE)
    yield "tray.png", tray


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "VeltroRes")
    for name, canvas in pictures():
        canvas.save(os.path.join(out, name))


if __name__ == "__main__":
    main()
