#!/usr/bin/python3
"""A small GTK3 application with a one-line entry and a text view, for tests
and the demo on a real X display.

With no window manager on a test display, the application announces itself
as the active window (_NET_ACTIVE_WINDOW and _NET_CLIENT_LIST on the root
window) and takes the X input focus, so the workspace and accessibility
backends find it as a window manager would show it. It prints "ready" once
its window has the focus, then answers lines on standard input:
  text          one JSON line {"entry": ..., "view": ...}
  focus entry   moves the keyboard focus (also "focus view")
  quit          exits
Options: --focus entry|view, --entry TEXT, --view TEXT, --title TITLE.
"""
import argparse
import ctypes
import json
import sys
import warnings

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402


def announce_active(xid):
    """Sets _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST (type WINDOW) on the root."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return
    root = x11.XDefaultRootWindow(display)
    window_type = 33  # XA_WINDOW
    value = (ctypes.c_ulong * 1)(xid)
    for name in (b"_NET_ACTIVE_WINDOW", b"_NET_CLIENT_LIST"):
        atom = x11.XInternAtom(display, name, 0)
        x11.XChangeProperty(display, root, atom, window_type, 32, 0, ctypes.cast(value, ctypes.c_void_p), 1)
    x11.XCloseDisplay(display)  # flushes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--focus", choices=["entry", "view"], default="view")
    parser.add_argument("--entry", default="")
    parser.add_argument("--view", default="")
    parser.add_argument("--title", default="Quenbry GTK Notes")
    args = parser.parse_args()

    GLib.set_prgname("quenbry-gtk-notes")
    window = Gtk.Window(title=args.title)
    with warnings.catch_warnings():  # deprecated, yet still what names the X class
        warnings.simplefilter("ignore", DeprecationWarning)
        window.set_wmclass("quenbry-gtk-notes", "QuenbryGtkNotes")
    window.set_default_size(640, 360)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
    box.set_border_width(12)
    entry = Gtk.Entry()
    entry.set_text(args.entry)
    entry.set_placeholder_text("Subject")
    view = Gtk.TextView()
    view.set_wrap_mode(Gtk.WrapMode.WORD_CHAR)
    view.get_buffer().set_text(args.view)
    scroller = Gtk.ScrolledWindow()
    scroller.set_vexpand(True)
    scroller.add(view)
    box.pack_start(entry, False, False, 0)
    box.pack_start(scroller, True, True, 0)
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    fields = {"entry": entry, "view": view}

    def focus(name):
        fields[name].grab_focus()
        if name == "view":
            buffer = view.get_buffer()
            buffer.place_cursor(buffer.get_end_iter())
        else:
            entry.set_position(-1)

    announced = {"ready": False}

    def on_active(*_):
        if window.is_active() and not announced["ready"]:
            announced["ready"] = True
            print("ready", flush=True)

    def on_map(*_):
        xid = window.get_window().get_xid()
        announce_active(xid)
        window.get_window().focus(Gtk.get_current_event_time())
        focus(args.focus)
        return False

    window.connect("notify::is-active", on_active)
    window.connect("map-event", on_map)

    def on_stdin(channel, condition):
        line = channel.readline()
        if not line:
            Gtk.main_quit()
            return False
        command = line.strip().split(" ", 1)
        if command[0] == "text":
            buffer = view.get_buffer()
            view_text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
            print(json.dumps({"entry": entry.get_text(), "view": view_text}), flush=True)
        elif command[0] == "focus" and len(command) == 2 and command[1] in fields:
            focus(command[1])
            print("ok", flush=True)
        elif command[0] == "quit":
            Gtk.main_quit()
            return False
        else:
            print("error: unknown command", flush=True)
        return True

    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
