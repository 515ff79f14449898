#!/usr/bin/python3
# Reads a running program's controls through the desktop accessibility bus,
# as a screen reader does, and prints one line per control:
#   <role>\t<name>\t<description>\t<states>\t<actions>
# (states and actions as words joined by commas), then carries out the
# commands given after the time to wait, in order:
#   press=NAME    presses the first shown control named NAME, as a reader's user would
#   toggle=NAME   presses it and waits for its checked state to turn, then prints
#                 toggled\tNAME\t<checked or unchecked before>\t<after>
#   wait=NAME     waits until a shown, enabled control named NAME is there
#   tree          prints all controls again, a line "--" first
# Exit 2 when the program never appears on the bus, 3 when pyatspi is missing,
# 4 when a command finds no such control or its state never turns.
#   read_accessible_tree.py <application name> [seconds to wait] [command...]
import sys
import time

try:
    import pyatspi
except ImportError:
    sys.exit(3)

STATES = (("showing", pyatspi.STATE_SHOWING), ("enabled", pyatspi.STATE_ENABLED),
          ("focusable", pyatspi.STATE_FOCUSABLE), ("checkable", pyatspi.STATE_CHECKABLE),
          ("checked", pyatspi.STATE_CHECKED), ("pressed", pyatspi.STATE_PRESSED))


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def nodes(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from nodes(child)


def states(node):
    held = node.getState()
    return [word for word, state in STATES if held.contains(state)]


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(index) for index in range(action.nActions)]


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def print_tree(application):
    for node in nodes(application):
        fields = (node.getRoleName(), node.name, node.description, ",".join(states(node)),
                  ",".join(actions(node)))
        print("\t".join(clean(field) for field in fields), flush=True)


def find(application, name, seconds, enabled=False):
    deadline = time.monotonic() + seconds
    while True:
        for node in nodes(application):
            held = states(node)
            if node.name == name and "showing" in held and (not enabled or "enabled" in held):
                return node
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def press(node):
    node.queryAction().doAction(0)


def checked(node):
    return "checked" if "checked" in states(node) else "unchecked"


def toggle(node, seconds):
    before = checked(node)
    press(node)
    deadline = time.monotonic() + seconds
    while checked(node) == before and time.monotonic() < deadline:
        time.sleep(0.1)
    return before, checked(node)


seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
application = find_application(sys.argv[1], seconds)
if application is None:
    sys.exit(2)
print_tree(application)
for command in sys.argv[3:]:
    verb, _, name = command.partition("=")
    if verb == "tree":
        print("--", flush=True)
        print_tree(application)
        continue
    node = find(application, name, seconds, enabled=verb in ("wait", "press", "toggle"))
    if node is None:
        print(f"no control {name}", file=sys.stderr)
        sys.exit(4)
    if verb == "press":
        press(node)
    elif verb == "toggle":
        before, after = toggle(node, 5)
        print("\t".join(("toggled", clean(name), before, after)), flush=True)
        if before == after:
            sys.exit(4)
