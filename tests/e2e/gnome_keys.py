#!/usr/bin/python3
"""Types keys into a headless GNOME Shell, as a keyboard would.

Keys go through mutter's remote-desktop interface on the session bus. One
session stays open for the whole run: headless mutter has no keyboard until
a session sends its first key, and a keyboard made anew for each press would
lose the first key of each.

Reads one order a line from the FIFO it is given and appends "sent N" to its
log after the Nth:
  keys ctrl+alt+space    a combination: modifiers held, the key pressed
                         and released, the modifiers released
  type 100 + 980         each character in turn
"""

import argparse
import sys
import time

import dbus

MODIFIERS = {
    "ctrl": 0xFFE3,  # Control_L
    "alt": 0xFFE9,  # Alt_L
    "shift": 0xFFE1,  # Shift_L
    "super": 0xFFEB,  # Super_L
}
NAMED = {
    "space": 0x20,
    "escape": 0xFF1B,
    "return": 0xFF0D,
    "backspace": 0xFF08,
    "tab": 0xFF09,
}
for n in range(1, 13):
    NAMED[f"f{n}"] = 0xFFBE + n - 1

# Long enough on a loaded machine for the compositor to see each change of
# the held modifiers before the next key.
STEP = 0.03


def keysym_of(name):
    lowered = name.lower()
    if lowered in MODIFIERS:
        return MODIFIERS[lowered]
    if lowered in NAMED:
        return NAMED[lowered]
    if len(name) == 1:
        return ord(name)
    raise ValueError(f"no keysym for {name!r}")


class Keyboard:
    def __init__(self, bus):
        desktop = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        path = desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
        self.session = dbus.Interface(
            bus.get_object("org.gnome.Mutter.RemoteDesktop", path), "org.gnome.Mutter.RemoteDesktop.Session"
        )
        self.session.Start()

    def key(self, keysym, pressed):
        self.session.NotifyKeyboardKeysym(dbus.UInt32(keysym), dbus.Boolean(pressed))
        time.sleep(STEP)

    def combination(self, text):
        names = text.split("+")
        held = [keysym_of(name) for name in names[:-1]]
        last = keysym_of(names[-1]) if names[-1] else ord("+")
        for keysym in held:
            self.key(keysym, True)
        self.key(last, True)
        self.key(last, False)
        for keysym in reversed(held):
            self.key(keysym, False)

    def type(self, text):
        for character in text:
            self.key(keysym_of(character), True)
            self.key(keysym_of(character), False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orders", required=True, help="a FIFO of orders, one a line")
    parser.add_argument("--log", required=True)
    options = parser.parse_args()

    keyboard = Keyboard(dbus.SessionBus())
    # Wakes the seat's keyboard: the first key a new keyboard sends is lost.
    keyboard.key(MODIFIERS["shift"], True)
    keyboard.key(MODIFIERS["shift"], False)
    with open(options.log, "a", buffering=1) as log:
        log.write("ready\n")
        sent = 0
        with open(options.orders) as orders:
            for line in orders:
                kind, _, argument = line.rstrip("\n").partition(" ")
                try:
                    if kind == "keys":
                        keyboard.combination(argument)
                    elif kind == "type":
                        keyboard.type(argument)
                    else:
                        raise ValueError(f"unknown order {kind!r}")
                except Exception as error:  # noqa: BLE001 - told to the scenario, which fails on it
                    log.write(f"error {error}\n")
                sent += 1
                log.write(f"sent {sent}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
