#!/usr/bin/python3
# Reads a running program's controls through the desktop accessibility bus,
# as a screen reader does, and prints one line per control:
#   <role>\t<name>\t<description>
# Exit 2 when the program never appears on the bus, 3 when pyatspi is missing.
#   read_accessible_tree.py <application name> [seconds to wait]
import sys
import time

try:
    import pyatspi
except ImportError:
    sys.exit(3)


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def walk(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        fields = (child.getRoleName(), child.name or "", child.description or "")
        print("\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields))
        walk(child)


application = find_application(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 10)
if application is None:
    sys.exit(2)
walk(application)
