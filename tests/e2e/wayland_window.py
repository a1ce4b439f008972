#!/usr/bin/python3
"""A small window of another program, drawn as a Wayland client.

Logs "focus in" and "focus out" as the compositor moves the keyboard focus
to it and away, and "text T" whenever what its entry holds changes, so a
scenario can tell where typed keys went.
"""

import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    log = open(options.log, "a", buffering=1)

    window = Gtk.Window(title="otra")
    window.set_default_size(320, 90)
    entry = Gtk.Entry()
    window.add(entry)
    window.connect("focus-in-event", lambda *_: log.write("focus in\n") and False)
    window.connect("focus-out-event", lambda *_: log.write("focus out\n") and False)
    entry.connect("changed", lambda e: log.write(f"text {e.get_text()}\n"))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    log.write("shown\n")
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
