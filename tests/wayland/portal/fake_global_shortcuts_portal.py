#!/usr/bin/python3
"""A stand-in for the GlobalShortcuts desktop portal on the session bus, for
tests: it owns org.freedesktop.portal.Desktop, answers CreateSession and
BindShortcuts at once (as if the user accepted the dialog) and reports shortcuts activated and deactivated when told.

It prints "ready" once it owns the name, "bound ID,ID,..." when shortcuts are
bound and "closed" when the session is closed, and reads lines on stdin:
  activate ID     sends Activated for shortcut ID
  deactivate ID   sends Deactivated
  spoof ID        sends Activated from another connection, which does not
                  own the portal's name
  quit            exits
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"


def say(line):
    print(line, flush=True)


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        say("closed")
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.session = None

    def _request(self, sender, token, code, results):
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)

        def answer():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.idle_add(answer)
        return dbus.ObjectPath(path)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
        Session(self.bus, self.session)
        return self._request(sender, options["handle_token"], 0, {"session_handle": dbus.String(self.session)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        say("bound " + ",".join(str(s[0]) for s in shortcuts))
        return self._request(sender, options["handle_token"], 0, {"shortcuts": dbus.Array(shortcuts, signature="(sa{sv})")})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut, timestamp, options):
        pass


class Spoofer(dbus.service.Object):
    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus, do_not_queue=True)
    portal = Portal(bus)
    spoofer = Spoofer(dbus.SessionBus(private=True), PATH)
    loop = GLib.MainLoop()

    def on_line(channel, _condition):
        line = channel.readline()
        words = line.split()
        if not line or words == ["quit"]:
            loop.quit()
            return False
        if len(words) == 2 and words[0] in ("activate", "deactivate", "spoof") and portal.session:
            signal = {"activate": portal.Activated, "deactivate": portal.Deactivated, "spoof": spoofer.Activated}[words[0]]
            signal(dbus.ObjectPath(portal.session), words[1], dbus.UInt64(0), dbus.Dictionary({}, signature="sv"))
            say("sent")
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
