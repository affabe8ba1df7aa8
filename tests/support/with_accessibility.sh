#!/bin/bash
# Runs a command in a D-Bus session of its own with the accessibility bus
# (AT-SPI) up, so that tests/support/accessible_texts.py reads what a
# screen reader reads in the Qt programs that the command starts (they are
# told to offer it: QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).  Exit 77 (skipped)
# without dbus-run-session or Debian's python3-pyatspi.
set -u
if [[ -z ${SONVEXA_IN_DBUS_SESSION:-} ]]; then
  command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session (dbus-bin)"; exit 77; }
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "SKIP: no pyatspi (python3-pyatspi, gir1.2-atspi-2.0)"; exit 77; }
  # The accessibility bus puts its socket in $XDG_RUNTIME_DIR/at-spi, or in
  # ~/.cache/at-spi without one: a folder of our own keeps two tests that
  # run at once from taking (and at their end removing) each other's bus.
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  XDG_RUNTIME_DIR=$runtime SONVEXA_IN_DBUS_SESSION=1 \
    dbus-run-session -- bash "$0" "$@" 2> >(grep -v '^dbus-daemon\[' >&2)
  exit
fi
# Asking for the desktop starts the accessibility bus and its registry; a
# program finds them at its start.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)' >/dev/null 2>&1 ||
  { echo "SKIP: the accessibility bus does not start"; exit 77; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec "$@"
