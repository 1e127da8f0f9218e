#!/usr/bin/python3
"""Prints, until it is stopped, the AT-SPI events an application sends that a screen reader acts
on: each as `event | role | name`, one a line. The application is named by its AT-SPI name (its
application name, Tavrin by default). It prints `listening` once the listeners are in place."""
import signal
import sys

import pyatspi

wanted = sys.argv[1] if len(sys.argv) > 1 else "Tavrin"


def heard(event):
    try:
        source = event.source
        if source.getApplication().name != wanted:
            return
        role, name = source.getRoleName(), source.name
    except Exception:  # an object that went away before it was read
        return
    print(f"{event.type} | {role} | {name}", flush=True)


def main():
    for kind in ("object:state-changed:showing", "object:property-change:accessible-name",
                 "window:activate", "focus:"):
        pyatspi.Registry.registerEventListener(heard, kind)
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
