#!/usr/bin/python3
"""Saves the whole screen of the X display in DISPLAY as a PNG file.
usage: x11-screenshot.py <out.png>"""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

if len(sys.argv) != 2:
    sys.exit(__doc__)
root = Gdk.get_default_root_window()
if root is None:
    sys.exit("no X display")
picture = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
if picture is None:
    sys.exit("the screen could not be read")
picture.savev(sys.argv[1], "png", [], [])
