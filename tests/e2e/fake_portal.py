#!/usr/bin/python3
"""A desktop portal of our own for the desktop scenarios: the GlobalShortcuts
interface and the host registry, as xdg-desktop-portal offers them, on the
session bus the scenario started.

It logs every call it gets, one line each, to --log (and each shortcut a
call carries on a line of its own), and takes orders from the scenario on
its control object:

  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \\
    /org/freedesktop/portal/desktop ve.orvanta.FakePortal.Activate string:ours|foreign
  ... ve.orvanta.FakePortal.ActivateWithToken string:ours string:TOKEN
  ... ve.orvanta.FakePortal.ChangeTrigger string:"Super + K"
  ... ve.orvanta.FakePortal.EndSession
  ... ve.orvanta.FakePortal.Vanish

By default it binds what BindShortcuts asks for at once (or after
--bind-delay), as a desktop that asks nobody. With --dialog it behaves as
the newer portals (GNOME 48, Plasma 6): CreateSession ignores the shortcuts
it is given, and each BindShortcuts opens a dialog in which the user, after
--bind-delay seconds, either chooses a key (--dialog choose: --trigger, which
need not be the preferred_trigger asked for) or cancels (--dialog cancel:
response 1). A dialog goes away unanswered when its request or its session
is closed first.
"""

import argparse
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
CONTROL = "ve.orvanta.FakePortal"
FOREIGN_SESSION = PORTAL_PATH + "/session/1_999/someone_else"


class Log:
    def __init__(self, path):
        self._file = open(path, "a", buffering=1, encoding="utf-8")

    def __call__(self, *words):
        self._file.write(" ".join(str(w) for w in words) + "\n")


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


class Portal(dbus.service.Object):
    def __init__(self, bus, options, log, loop):
        super().__init__(bus, PORTAL_PATH)
        self._bus = bus
        self._options = options
        self._log = log
        self._loop = loop
        self.session = None
        self.bound = []
        # Request path -> the GLib source that answers it, while the
        # answer is still to come.
        self._pending = {}

    def _respond(self, path, code, results, delay):
        def send():
            self._pending.pop(path, None)
            self._log("Answered", path, code)
            message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
            message.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"), signature="ua{sv}")
            self._bus.send_message(message)
            return False

        self._pending[path] = GLib.timeout_add(int(delay * 1000), send)

    def drop_request(self, path):
        """The request's answer, if still to come, never comes."""
        source = self._pending.pop(path, None)
        if source is not None:
            GLib.source_remove(source)
            self._log("DialogClosed", path)

    def close_session(self, path):
        if path != self.session:
            return
        self.session = None
        # Only a dialog can still be open once the session's own answer is out.
        for request in list(self._pending):
            self.drop_request(request)

    def _signal(self, name, signature, *arguments):
        message = dbus.lowlevel.SignalMessage(PORTAL_PATH, SHORTCUTS, name)
        message.append(*arguments, signature=signature)
        self._bus.send_message(message)

    def _shortcuts(self):
        listed = []
        for shortcut_id, properties in self.bound:
            described = {k: v for k, v in properties.items() if k != "preferred_trigger"}
            # An empty one: listed, but with no key.
            described["trigger_description"] = self._options.trigger
            listed.append(dbus.Struct((shortcut_id, dbus.Dictionary(described, signature="sv")), signature="sa{sv}"))
        return dbus.Array(listed, signature="(sa{sv})")

    # Optional in real portals too: without it, the call fails as unknown.
    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="")
    def Register(self, app_id, options):
        if self._options.no_registry:
            raise dbus.exceptions.DBusException("no registry", name="org.freedesktop.DBus.Error.UnknownMethod")
        self._log("Register", app_id)

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        token = str(options.get("handle_token", "t"))
        session_token = str(options.get("session_handle_token", "s"))
        request = f"{PORTAL_PATH}/request/{sender_part(sender)}/{token}"
        self.session = f"{PORTAL_PATH}/session/{sender_part(sender)}/{session_token}"
        self._log("CreateSession", request, self.session)
        offered = options.get("shortcuts", [])
        for shortcut_id, properties in offered:
            self._log("Offered", self.session, shortcut_id, properties.get("preferred_trigger", ""),
                      properties.get("description", ""))
        results = {"session_handle": self.session}
        # As KDE's portal of Plasma 5.27 does: it binds what the session is
        # created with, and says so.
        if self._options.create_lists and not self._options.dialog:
            self.bound = [(str(i), {k: v for k, v in p.items()}) for i, p in offered]
            results["shortcuts"] = self._shortcuts()
        self._respond(request, 0, results, 0)
        return dbus.ObjectPath(request)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        token = str(options.get("handle_token", "t"))
        request = f"{PORTAL_PATH}/request/{sender_part(sender)}/{token}"
        for shortcut_id, properties in shortcuts:
            self._log("BindShortcuts", session, shortcut_id, properties.get("preferred_trigger", ""),
                      properties.get("description", ""))
        code = self._options.bind_response
        if self._options.dialog:
            self._log("Dialog", request, self._options.dialog, self._options.bind_delay)
            if self._options.dialog == "cancel" or str(session) != self.session:
                self._respond(request, 1 if self._options.dialog == "cancel" else 2, {}, self._options.bind_delay)
            else:
                # What the user bound in the dialog, whatever was preferred.
                self.bound = [(str(i), {k: v for k, v in p.items()}) for i, p in shortcuts]
                self._respond(request, 0, {"shortcuts": self._shortcuts()}, self._options.bind_delay)
        elif code == 0 and str(session) == self.session:
            if self._options.bind_lists == "given":
                self.bound = [(str(i), {k: v for k, v in p.items()}) for i, p in shortcuts]
            self._respond(request, 0, {"shortcuts": self._shortcuts()}, self._options.bind_delay)
        else:
            self._respond(request, code or 2, {}, self._options.bind_delay)
        return dbus.ObjectPath(request)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Activate(self, whose):
        self.ActivateWithToken(whose, "")

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def ActivateWithToken(self, whose, token):
        session = FOREIGN_SESSION if whose == "foreign" else (self.session or FOREIGN_SESSION)
        options = dbus.Dictionary({"activation_token": token} if token else {}, signature="sv")
        self._log("Activated", whose, session)
        self._signal("Activated", "osta{sv}", dbus.ObjectPath(session), "toggle", dbus.UInt64(1), options)
        self._signal("Deactivated", "osta{sv}", dbus.ObjectPath(session), "toggle", dbus.UInt64(2),
                     dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def ChangeTrigger(self, trigger):
        self._options.trigger = trigger
        self._log("ShortcutsChanged", trigger)
        self._signal("ShortcutsChanged", "oa(sa{sv})", dbus.ObjectPath(self.session or FOREIGN_SESSION),
                     self._shortcuts())

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def EndSession(self):
        """The desktop ends the session itself, as when the user revokes it."""
        session = self.session or FOREIGN_SESSION
        self._log("SessionClosed", session)
        self.close_session(session)
        message = dbus.lowlevel.SignalMessage(session, SESSION, "Closed")
        message.append(dbus.Dictionary({}, signature="sv"), signature="a{sv}")
        self._bus.send_message(message)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Vanish(self):
        self._log("Vanish")
        GLib.idle_add(self._loop.quit)


class Sessions(dbus.service.FallbackObject):
    def __init__(self, bus, log, portal):
        super().__init__(bus, PORTAL_PATH + "/session")
        self._log = log
        self._portal = portal

    @dbus.service.method(SESSION, in_signature="", out_signature="", rel_path_keyword="path")
    def Close(self, path=None):
        self._log("Close", PORTAL_PATH + "/session" + path)
        self._portal.close_session(PORTAL_PATH + "/session" + path)


class Requests(dbus.service.FallbackObject):
    def __init__(self, bus, log, portal):
        super().__init__(bus, PORTAL_PATH + "/request")
        self._log = log
        self._portal = portal

    @dbus.service.method(REQUEST, in_signature="", out_signature="", rel_path_keyword="path")
    def Close(self, path=None):
        self._log("CloseRequest", PORTAL_PATH + "/request" + path)
        self._portal.drop_request(PORTAL_PATH + "/request" + path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--bind-response", type=int, default=0, help="0 approves, 1 the user cancelled, 2 refused")
    parser.add_argument("--bind-delay", type=float, default=0, help="seconds before the bind is answered")
    parser.add_argument("--trigger", default="Ctrl+Alt+Space",
                        help="the trigger_description each listed shortcut has; empty for one with no key")
    parser.add_argument("--create-lists", action="store_true",
                        help="bind the shortcuts CreateSession is given, and list them in its answer")
    parser.add_argument("--bind-lists", choices=["given", "none"], default="given",
                        help="none: answer the bind with 0 but bind nothing, as Plasma 5.27 does")
    parser.add_argument("--dialog", choices=["choose", "cancel"],
                        help="as the newer portals: no shortcuts from CreateSession; BindShortcuts asks the user, "
                             "who chooses --trigger or cancels")
    parser.add_argument("--no-registry", action="store_true")
    options = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = Log(options.log)
    loop = GLib.MainLoop()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    portal = Portal(bus, options, log, loop)
    sessions = Sessions(bus, log, portal)
    requests = Requests(bus, log, portal)
    log("ready")
    loop.run()
    del portal, sessions, requests, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
