#!/usr/bin/env bash
# The real dialog program under a Wayland compositor: Weston, headless (no
# screen, no input devices), draws into memory with its desktop shell.  The
# program starts on Qt's Wayland platform plugin, shows its dialog (with the
# built-in model list, so also the request to stay on top, which Wayland's
# window protocol has no way to honour), keeps running, and a screenshot of
# the compositor's output is kept for anyone to look at.
#
# Usage: sonvexa_wayland_test.sh PROGRAM SCREENSHOT.png
set -euo pipefail
program=$1
screenshot=$2

command -v weston >/dev/null || { echo "FAIL: weston is not installed" >&2; exit 1; }

work=$(mktemp -d)
chmod 700 "$work"
weston_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $weston_pid ]] && kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export XDG_RUNTIME_DIR=$work
export WAYLAND_DISPLAY=sonvexa-test
unset DISPLAY
# --debug offers the screenshot protocol; pixman draws for real (the
# headless default draws nothing).
weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" \
  --width=1024 --height=640 --idle-time=0 --debug >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [[ -S $work/$WAYLAND_DISPLAY ]] && break
  sleep 0.1
done
[[ -S $work/$WAYLAND_DISPLAY ]] || fail "weston did not start: $(cat "$work/weston.log")"

shoot() {
  (cd "$work" && rm -f wayland-screenshot-*.png && timeout 10 weston-screenshooter >/dev/null 2>&1) ||
    fail "no screenshot"
  mv "$work"/wayland-screenshot-*.png "$1"
}
sleep 1
shoot "$work/before.png"

# Qt 6.4's Wayland input context dereferences the compositor's seat, and a
# headless Weston has none (a desktop always has one): the test uses the
# compose input context instead.
QT_QPA_PLATFORM=wayland QT_IM_MODULE=compose LANGUAGE=ja "$program" >"$work/app.log" 2>&1 &
app_pid=$!
sleep 4
kill -0 "$app_pid" 2>/dev/null || {
  wait "$app_pid" || status=$?
  fail "the program ended with status ${status:-0} under Wayland: $(cat "$work/app.log")"
}
shoot "$screenshot"
echo "screenshot: $screenshot"

# The dialog is on the output: a good part of it differs from the empty
# desktop.
changed=$(compare -metric AE "$work/before.png" "$screenshot" null: 2>&1 || true)
changed=${changed%% *}
echo "pixels changed by the dialog: $changed"
[[ $changed =~ ^[0-9]+$ ]] || fail "could not compare the screenshots: $changed"
# 572 x 291 pixels of dialog, at least half of it different from the desktop.
((changed > 80000)) || fail "the dialog did not appear on the output ($changed pixels changed)"
grep -i -E 'could not (load|connect)|failed to create' "$work/app.log" &&
  fail "the program reported an error"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended on its own"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
echo "ran under Wayland"
