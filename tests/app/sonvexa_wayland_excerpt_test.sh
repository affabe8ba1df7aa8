#!/usr/bin/env bash
# The excerpt window ("範囲と音量") under a Wayland compositor: Weston with its
# X11 backend inside a virtual X server, which gives it a seat, so that the
# keyboard reaches the program.  `sonvexa SONG` starts on Qt's Wayland
# platform plugin with the song in the path edit, the window opens from the
# keyboard and draws the song's waveform; a screenshot of the compositor's
# output is kept for anyone to look at.
#
# Usage: sonvexa_wayland_excerpt_test.sh PROGRAM SCREENSHOT.png
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
screenshot=$2

for tool in weston ffmpeg; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
chmod 700 "$work"
xvfb_pid=
weston_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $weston_pid ]] && kill "$weston_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/app.log" >&2 2>/dev/null || true; exit 1; }

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export XDG_RUNTIME_DIR=$work HOME=$work
export WAYLAND_DISPLAY=sonvexa-test
weston --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=700 \
  --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
# Its log names its X window.
compositor=
for _ in $(seq 100); do
  compositor=$(sed -n 's/.*x11 output .*, window id \([0-9]*\).*/\1/p' "$work/weston.log")
  [[ -n $compositor ]] && break
  sleep 0.1
done
[[ -n $compositor ]] || fail "weston did not start: $(tail -n 5 "$work/weston.log")"

song=$work/song.mp3
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=330:duration=100" \
  -af "volume='0.2+0.8*abs(sin(t/4))':eval=frame" -ac 2 -c:a libmp3lame -b:a 128k "$song"

# pixels_changed_since PICTURE: how many pixels of the screen now differ
# from PICTURE.
pixels_changed_since() {
  import -window root "$work/now.png" || fail "no screenshot"
  local changed
  changed=$(compare -metric AE "$1" "$work/now.png" null: 2>&1 || true)
  changed=${changed%% *}
  [[ $changed =~ ^[0-9]+$ ]] || fail "could not compare the screenshots: $changed"
  echo "$changed"
}
# wait_for_change PICTURE PIXELS SECONDS: until more than PIXELS differ
# from PICTURE; a loaded machine draws late.
wait_for_change() {
  local i
  for ((i = 0; i < $3 * 2; i++)); do
    (($(pixels_changed_since "$1") > $2)) && return 0
    sleep 0.5
  done
  return 1
}

import -window root "$work/empty.png" || fail "no screenshot"
QT_QPA_PLATFORM=wayland LANGUAGE=ja "$program" "$song" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for_model_list "$work/app.log" || fail "the model list did not come"
wait_for_change "$work/empty.png" 10000 20 || fail "the dialog did not appear"
sleep 1
# The keys go to the compositor's window, and from it to the focused dialog:
# the first model, then the button after the sound-kind radios.
xdotool windowfocus "$compositor"
xdotool mousemove --window "$compositor" 900 650
import -window root "$work/before.png" || fail "no screenshot"
xdotool key --clearmodifiers Tab Tab Down Tab space
# The window is on the output: a good part of it differs from the dialog
# alone.
wait_for_change "$work/before.png" 100000 20 ||
  fail "the window did not appear ($(pixels_changed_since "$work/before.png") pixels changed)"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program ended under Wayland"
import -window root "$screenshot" || fail "no screenshot"
echo "screenshot: $screenshot"
echo "pixels changed by the window: $(pixels_changed_since "$work/before.png")"
# The window is up over the dialog: Escape closes it and leaves the dialog.
xdotool key --clearmodifiers Escape
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "Escape in the window ended the program"
grep -i -E 'could not (load|connect)|failed to create' "$work/app.log" &&
  fail "the program reported an error"
echo "the excerpt window ran under Wayland"
