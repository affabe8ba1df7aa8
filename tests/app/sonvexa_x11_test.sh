#!/usr/bin/env bash
# The real dialog program in a virtual X server: it opens its window with the
# right title and size, converts a WAV file typed into the path edit through
# the real folder picker and summary box, Escape ends it with status 0, and
# screenshots of the window and of the folder picker are kept for anyone to
# look at; then a 70-minute MP3, during whose decoding the dialog shows a
# progress box (kept in a screenshot of the screen); that file is named on
# the command line.
#
# Usage: sonvexa_x11_test.sh PROGRAM SCREENSHOT.png WAV-FILE [MP3-FILE]
# (the MP3 file defaults to the fixture beside the WAV fixtures)
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
screenshot=$2
wav=$3
title='サウンドデータ変換ツール (ソノリカソフト)'
# The dialog's size on a 96 dpi screen with the Noto Sans CJK JP fallback font
# (Debian's fonts-noto-cjk): 327 x 137 dialog units at 7 x 17 pixels per
# character.
expected_size=572x291

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own: Xvfb picks a free number and writes it to fd 3.
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export XDG_RUNTIME_DIR=$work

# A user who reads Japanese: Qt's own texts (the pickers' buttons) in
# Japanese too.
LANGUAGE=ja "$program" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(wait_window "^${title//(/\\(}\$" 30) ||
  fail "no window titled \"$title\" appeared"
wait_for_model_list "$work/app.log" || fail "the model list did not come: $(cat "$work/app.log")"
window_title=$(xdotool getwindowname "$window")
[[ $window_title == "$title" ]] || fail "window title is \"$window_title\""

size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
echo "window $window: $size"
[[ $size == "$expected_size" ]] || fail "window size is $size, not $expected_size"

# Let the first paint finish, then keep the picture.
sleep 1
import -window "$window" "$screenshot" || fail "no screenshot"
echo "screenshot: $screenshot"

# One conversion with the keyboard, as a user without a mouse would: the path
# typed into the edit (which has the focus), the first model of the list,
# past 範囲と音量… to "変換する".  The folder picker opens in the input file's folder (no
# card is listed here) and takes it with Enter; the summary box is closed
# with Enter.  The built-in model list comes first, KM520S: 44.1 kHz.
mkdir -p "$work/music"
cp "$wav" "$work/music/song.wav"
xdotool windowfocus --sync "$window"
xdotool type --delay 10 "$work/music/song.wav"
xdotool key --clearmodifiers Tab Tab Down Tab Tab space
picker=$(wait_window '^保存先フォルダーの選択$' 20) ||
  fail "no folder picker appeared"
xdotool windowfocus --sync "$picker"
sleep 0.5
import -window "$picker" "${screenshot%.png}-picker.png" || fail "no screenshot of the picker"
xdotool key --clearmodifiers Return
summary=$(wait_window '^終了$' 20) ||
  fail "no summary box \"終了\" appeared"
xdotool windowfocus --sync "$summary"
xdotool key --clearmodifiers Return
output=$work/music/usersound.dat
[[ -f $output ]] || fail "no $output"
bytes=$(stat -c %s "$output")
# 8820 frames of 16-bit mono: 0.2 s at 44.1 kHz.
[[ $bytes -eq 17640 ]] || fail "$output holds $bytes bytes, not 17640"
echo "converted: $output, $bytes bytes"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
status=0
timeout 15 tail --pid="$app_pid" -f /dev/null || fail "the program did not end after Escape"
wait "$app_pid" || status=$?
app_pid=
[[ $status -eq 0 ]] || fail "the program ended with status $status: $(cat "$work/app.log")"
echo "ended with status 0 after Escape"

# A long conversion keeps the dialog alive: a 70-minute MP3 (the fixture's
# frames over and over) decodes for seconds, during which a modal progress
# box, titled as the dialog, names the step over the busy dialog; a
# screenshot of the screen is kept.  The result is the model's 30 s.
mp3=${4:-$(dirname "$wav")/../mp3/cbr_44k_stereo.mp3}
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"
ffmpeg -nostdin -v error -stream_loop -1 -i "$mp3" -t 4200 -c copy "$work/music/long.mp3"
# This time the file comes as the program's argument, as a file manager
# hands it over ("Open with"): the path edit holds it as if it had been
# dropped, and the same keys convert it.
LANGUAGE=ja "$program" "$work/music/long.mp3" >"$work/app-long.log" 2>&1 &
app_pid=$!
window=$(wait_window "^${title//(/\\(}\$" 30) ||
  fail "no window titled \"$title\" appeared for the long conversion"
wait_for_model_list "$work/app-long.log" || fail "the model list did not come: $(cat "$work/app-long.log")"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab Tab Down Tab Tab space
picker=$(wait_window '^保存先フォルダーの選択$' 20) ||
  fail "no folder picker appeared for the long conversion"
xdotool windowfocus --sync "$picker"
sleep 0.5
rm -f "$output"
xdotool key --clearmodifiers Return
# The progress box carries the dialog's title.
progress=
for _ in $(seq 200); do
  progress=$(windows_titled "^${title//(/\\(}\$" | grep -vx "$window" | head -n1 || true)
  [[ -n $progress ]] && break
  sleep 0.1
done
[[ -n $progress ]] || fail "no progress box titled \"$title\" appeared during the long conversion"
sleep 0.5
import -window root "${screenshot%.png}-progress.png" || fail "no screenshot during the work"
echo "progress box $progress: ${screenshot%.png}-progress.png"
summary=$(wait_window '^終了$' 120) ||
  fail "no summary box \"終了\" appeared after the long conversion"
xdotool windowfocus --sync "$summary"
xdotool key --clearmodifiers Return
bytes=$(stat -c %s "$output")
[[ $bytes -eq 2646000 ]] || fail "$output holds $bytes bytes, not the 2646000 of 30 s"
echo "converted: $output, $bytes bytes"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
status=0
timeout 15 tail --pid="$app_pid" -f /dev/null || fail "the program did not end after Escape"
wait "$app_pid" || status=$?
app_pid=
[[ $status -eq 0 ]] || fail "the program ended with status $status: $(cat "$work/app-long.log")"
