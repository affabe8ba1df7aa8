#!/usr/bin/python3
"""Prints what a screen reader reads in a window of a running program.

Usage: accessible_texts.py TITLE [SECONDS]

Waits up to SECONDS (default 10) for a showing window whose accessible name
is TITLE (a regular expression, matched whole) in any application on the
session's accessibility bus (AT-SPI), and prints its texts in the order of
the widget tree: one line for each label, text field or button, as
"ROLE: TEXT" with the line breaks of a text written as "\\n", then
" (disabled)" for a widget that takes no input and " [DESCRIPTION]" for
one that has a description (a Qt widget's tooltip).  Exits 1 when no such
window shows in time.

The program must have been started with the accessibility bus running
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 for a Qt program).
"""
import re
import sys
import time

import pyatspi

READ_ROLES = {'label', 'text', 'push button', 'entry', 'static'}


def text_of(accessible):
    """The text that a reader says: the name, or a text field's content."""
    try:
        content = accessible.queryText()
        said = content.getText(0, -1)
        if said:
            return said
    except NotImplementedError:
        pass
    return accessible.name or ''


def lines(accessible):
    role = accessible.getRoleName()
    if role in READ_ROLES:
        said = text_of(accessible)
        if said:
            line = f"{role}: {said}"
            if not accessible.getState().contains(pyatspi.STATE_ENABLED):
                line += ' (disabled)'
            if accessible.description:
                line += f" [{accessible.description}]"
            yield line.replace('\n', '\\n')
    for child in accessible:
        if child is not None:
            yield from lines(child)


def find_window(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is None:
            continue
        for window in application:
            if window is None or not re.fullmatch(title, window.name or ''):
                continue
            if window.getState().contains(pyatspi.STATE_SHOWING):
                return window
    return None


def main():
    title = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    end = time.monotonic() + seconds
    while True:
        window = find_window(title)
        if window is not None:
            for line in lines(window):
                print(line)
            return 0
        if time.monotonic() > end:
            print(f"no window named {title!r} shows", file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == '__main__':
    sys.exit(main())
