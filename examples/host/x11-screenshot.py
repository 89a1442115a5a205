#!/usr/bin/python3
"""Saves the screen of the X display in DISPLAY as a PNG file; with --crop,
only that rectangle, enlarged --scale times (nearest neighbour).
usage: x11-screenshot.py <out.png> [--crop X Y WIDTH HEIGHT] [--scale N]"""
import argparse

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf  # noqa: E402

parser = argparse.ArgumentParser(usage=__doc__)
parser.add_argument("out")
parser.add_argument("--crop", type=int, nargs=4, metavar=("X", "Y", "WIDTH", "HEIGHT"))
parser.add_argument("--scale", type=int, default=1, choices=range(1, 17))
args = parser.parse_args()
root = Gdk.get_default_root_window()
if root is None:
    parser.exit(1, "no X display\n")
x, y, width, height = args.crop or (0, 0, root.get_width(), root.get_height())
x, y = max(0, x), max(0, y)
width, height = min(width, root.get_width() - x), min(height, root.get_height() - y)
picture = Gdk.pixbuf_get_from_window(root, x, y, width, height) if width > 0 and height > 0 else None
if picture is None:
    parser.exit(1, "the screen could not be read\n")
if args.scale > 1:
    picture = picture.scale_simple(width * args.scale, height * args.scale, GdkPixbuf.InterpType.NEAREST)
picture.savev(args.out, "png", [], [])
