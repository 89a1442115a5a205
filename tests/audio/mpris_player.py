#!/usr/bin/python3
"""A small MPRIS player for the media backend tests.

Environment: MPRIS_NAME (required), MPRIS_LOG (required), MPRIS_LINGER
(seconds, default 2), MPRIS_PAUSED=1 to start paused instead of playing,
MPRIS_DETACH=1 to run the player outside the caller's process tree (as an
application the user started would be) while this process stands in for it.

Owns org.mpris.MediaPlayer2.NAME on the session bus with Play, Pause,
PlayPause and the PlaybackStatus property. While playing it streams silence
into PulseAudio through a child `pacat`, so its audio shows as a sink input
of a process under it; after a pause that output lingers MPRIS_LINGER
seconds before it stops, as many players' audio engines do. Every method
call is appended to MPRIS_LOG, one name per line. It ends when its standard input
ends or on SIGTERM, and stops its audio with it.
"""
import os
import signal
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.mpris.MediaPlayer2.Player"


class Player(dbus.service.Object):
    def __init__(self, bus, name, log, linger, playing):
        self.bus_name = dbus.service.BusName("org.mpris.MediaPlayer2." + name, bus)
        super().__init__(self.bus_name, "/org/mpris/MediaPlayer2")
        self.log = log
        self.linger = linger
        self.status = "Stopped"
        self.audio = None
        self.stop_timer = None
        if playing:
            self._play()
        else:
            self.status = "Paused"

    def _record(self, method):
        with open(self.log, "a") as f:
            f.write(method + "\n")

    def _play(self):
        if self.stop_timer is not None:
            GLib.source_remove(self.stop_timer)
            self.stop_timer = None
        if self.audio is None:
            self.audio = subprocess.Popen(
                ["pacat", "--playback", "--raw", "--format=s16le", "--rate=16000", "--channels=1"],
                stdin=open("/dev/zero", "rb"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.status = "Playing"

    def _pause(self):
        self.status = "Paused"
        if self.audio is not None and self.stop_timer is None:
            self.stop_timer = GLib.timeout_add(int(self.linger * 1000), self._silence)

    def _silence(self):
        self.stop_timer = None
        if self.audio is not None and self.status != "Playing":
            self.audio.terminate()
            self.audio.wait()
            self.audio = None
        return False

    @dbus.service.method(IFACE)
    def Play(self):
        self._record("Play")
        self._play()

    @dbus.service.method(IFACE)
    def Pause(self):
        self._record("Pause")
        self._pause()

    @dbus.service.method(IFACE)
    def PlayPause(self):
        self._record("PlayPause")
        if self.status == "Playing":
            self._pause()
        else:
            self._play()

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if prop == "PlaybackStatus":
            return self.status
        raise dbus.exceptions.DBusException("org.freedesktop.DBus.Error.UnknownProperty", prop)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"PlaybackStatus": self.status}


def run(ready):
    name, log = os.environ["MPRIS_NAME"], os.environ["MPRIS_LOG"]
    linger = float(os.environ.get("MPRIS_LINGER", "2"))
    playing = os.environ.get("MPRIS_PAUSED") != "1"
    DBusGMainLoop(set_as_default=True)
    player = Player(dbus.SessionBus(), name, log, linger, playing)
    loop = GLib.MainLoop()

    def on_stdin(fd, condition):
        if condition & GLib.IO_HUP or not os.read(fd, 4096):
            loop.quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_stdin)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    ready("ready %d" % os.getpid())
    try:
        loop.run()
    finally:
        if player.audio is not None:
            player.audio.terminate()
            player.audio.wait()


def main():
    if os.environ.get("MPRIS_DETACH") != "1":
        run(lambda line: print(line, flush=True))
        return
    read_end, write_end = os.pipe()
    middle = os.fork()
    if middle == 0:
        os.setsid()
        if os.fork() != 0:
            os._exit(0)  # the player is now nobody's child but init's
        os.close(read_end)
        out = os.fdopen(write_end, "w")

        def ready(line):
            out.write(line + "\n")
            out.close()

        try:
            run(ready)
        finally:
            os._exit(0)
    os.close(write_end)
    os.waitpid(middle, 0)
    line = os.fdopen(read_end).readline().strip()
    print(line, flush=True)
    player = int(line.split()[1])
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        try:
            os.kill(player, signal.SIGTERM)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    main()
