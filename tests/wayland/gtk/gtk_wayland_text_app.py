#!/usr/bin/python3
"""A small GTK application with one text view, for tests on a Wayland
compositor: GTK 3, or GTK 4 with --gtk 4, on GDK's Wayland backend, or with
--x11 on its X11 backend (Xwayland, DISPLAY). --name sets the program name
(what the accessibility bus calls the application; "quenbry-wayland-notes"
by default), --text the initial text, with the caret at its end, and
--read-only makes the view not editable.

It prints "ready" once its window has the keyboard focus, then answers lines
on standard input:
  text    one JSON line {"text": ...}
  clear   empties the view and prints "cleared"
  quit    exits
"""
import argparse
import json
import os
import sys

import gi

parser = argparse.ArgumentParser()
parser.add_argument("--gtk", choices=["3", "4"], default="3")
parser.add_argument("--x11", action="store_true")
parser.add_argument("--name", default="quenbry-wayland-notes")
parser.add_argument("--text", default="")
parser.add_argument("--read-only", action="store_true")
ARGS = parser.parse_args()
GTK = ARGS.gtk
os.environ["GDK_BACKEND"] = "x11" if ARGS.x11 else "wayland"
from gi.repository import GLib  # noqa: E402

GLib.set_prgname(ARGS.name)  # before GTK starts, which names the application after it
gi.require_version("Gtk", GTK + ".0")
from gi.repository import Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def main():
    window = Gtk.Window(title="Quenbry Wayland Notes")
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.set_text(ARGS.text)
    buffer.place_cursor(buffer.get_end_iter())
    view.set_editable(not ARGS.read_only)
    loop = GLib.MainLoop()
    announced = []

    def focused(*_):
        if window.is_active() and not announced:
            announced.append(True)
            say("ready")

    def on_line(channel, _condition):
        line = channel.readline()
        command = line.strip()
        if command == "text":
            say(json.dumps({"text": buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)}))
        elif command == "clear":
            buffer.set_text("")
            say("cleared")
        elif not line or command == "quit":
            loop.quit()
            return False
        return True

    window.connect("notify::is-active", focused)
    if GTK == "4":
        window.set_child(view)
        window.present()
    else:
        window.add(view)
        window.show_all()
    view.grab_focus()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
    loop.run()


main()
