#!/usr/bin/python3
"""Prints what a screen reader finds of a running application over AT-SPI: each showing object of
its windows as `role | name | description`, indented by depth, one window after another. The
application is named by its AT-SPI name (its application name, Tavrin by default)."""
import sys

import pyatspi


def lines(node, depth):
    try:
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        role, name, description = node.getRoleName(), node.name, node.description
    except Exception:  # an object that went away while it was read
        return
    if not showing and depth > 0:
        return
    yield f"{'  ' * depth}{role} | {name} | {description}"
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from lines(child, depth + 1)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else "Tavrin"
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None or app.name != wanted:
            continue
        for window in range(app.childCount):
            child = app.getChildAtIndex(window)
            if child is not None:
                for line in lines(child, 0):
                    print(line)
        return 0
    print(f"atspi_tree: no application {wanted} on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
