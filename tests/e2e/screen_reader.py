#!/usr/bin/python3
"""What a screen reader reads of the program, over the AT-SPI bus.

  screen_reader.py tree             the program's tree, one node a line:
                                    depth, role, name, states, actions (tab-separated)
  screen_reader.py press NAME       runs the press action of the node named NAME
  screen_reader.py words            every word query of the focused text, at,
                                    before and after each offset
  screen_reader.py listen SECONDS   the name changes and shows reported meanwhile

Each step gives up after a bounded time; the exit status is 1 on failure.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "Orvanta"


def application(seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP:
                return app
        time.sleep(0.2)
    names = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
    sys.exit(f"no application named {APP!r} on the bus (there are {names})")


def nodes(root, limit=2000):
    pending = [(root, 0)]
    seen = 0
    while pending and seen < limit:
        node, depth = pending.pop()
        seen += 1
        yield node, depth
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        pending.extend((child, depth + 1) for child in reversed(children) if child is not None)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def tree():
    for node, depth in nodes(application()):
        states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
        print("\t".join([str(depth), node.getRoleName(), node.name, ",".join(states), ",".join(actions(node))]))


def press(name):
    for node, _ in nodes(application()):
        if node.name == name:
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i).lower() == "press":
                    action.doAction(i)
                    return
            sys.exit(f"{name!r} has no press action")
    sys.exit(f"no node named {name!r}")


def words():
    for node, _ in nodes(application()):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            text = node.queryText()
            for offset in range(text.characterCount + 1):
                for side, query in (("at", text.getTextAtOffset), ("before", text.getTextBeforeOffset),
                                    ("after", text.getTextAfterOffset)):
                    piece, start, end = query(offset, pyatspi.TEXT_BOUNDARY_WORD_START)
                    print(f"{offset}\t{side}\t{start}\t{end}\t{piece}")
            return
    sys.exit("no focused node")


def listen(seconds):
    application()

    def heard(event):
        source = event.source
        print(f"{event.type}\t{event.detail1}\t{source.getRoleName()}\t{source.name}", flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:showing",
                                           "object:property-change:accessible-name")
    GLib.timeout_add(int(float(seconds) * 1000), lambda: pyatspi.Registry.stop())
    print("listening", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    command, *arguments = sys.argv[1:]
    {"tree": tree, "press": press, "words": words, "listen": listen}[command](*arguments)
