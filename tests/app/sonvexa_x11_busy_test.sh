#!/usr/bin/env bash
# The real dialog program in a virtual X server with a window manager
# (openbox), tried carelessly while a long conversion runs (a 70-minute MP3):
# - Escape, Alt+F4 and a click on the close button, on the progress box and
#   on the dialog, and another click on 変換する, change nothing: one
#   conversion runs, the progress box stays up to the one summary box and is
#   gone when it shows; the next conversion, of another song into the same
#   folder, leaves the file the user asked for last;
# - a box of the work (a missing file, a read-only folder, a full card) never
#   has the progress box over it or after it.
# Screenshots of the screen at each step are kept for anyone to look at.
#
# Usage: sonvexa_x11_busy_test.sh PROGRAM OUTPUT-FOLDER WAV-FILE
# The 70-minute MP3 is made once in OUTPUT-FOLDER (with ffmpeg's lame
# encoder); the screenshots go there too, as sonvexa-busy-*.png.
# Exits 77 (skipped) without openbox or the right to make a mount namespace
# (the read-only folder and the full card are memory file systems).
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
out=$2
wav=$3

command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }
if [[ -z ${SONVEXA_IN_NAMESPACE:-} ]]; then
  unshare --mount true 2>/dev/null || { echo "SKIP: no mount namespace of our own"; exit 77; }
  SONVEXA_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

begin_x_test "$out/sonvexa-busy-failure.png"
end_of_test() { umount "$work/read-only" "$work/card" 2>/dev/null || true; }

# The long song: a 5-minute MP3, then 14 times its frames.
long=$out/seventy_min.mp3
if [[ ! -s $long ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=300" -ac 2 -ar 44100 \
    -c:a libmp3lame -b:a 128k "$work/five_min.mp3"
  ffmpeg -nostdin -v error -y -stream_loop 13 -i "$work/five_min.mp3" -c copy "$work/seventy_min.mp3"
  mv "$work/seventy_min.mp3" "$long"
fi

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export XDG_RUNTIME_DIR=$work
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1
kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start: $(cat "$work/openbox.log")"

# The places: a music folder; a folder on a read-only file system and a card
# of 1 MB, each holding a link to the long song, so that the folder picker
# proposes them (the input's folder, no card being listed).
music=$work/music
mkdir -p "$music" "$work/gone" "$work/read-only" "$work/card"
ln -s "$long" "$music/long.mp3"
cp "$wav" "$music/song.wav"
mount -t tmpfs -o size=1m tmpfs "$work/read-only"
ln -s "$long" "$work/read-only/long.mp3"
mount -o remount,ro "$work/read-only"
mount -t tmpfs -o size=1m tmpfs "$work/card"
ln -s "$long" "$work/card/long.mp3"

# The progress boxes on screen: windows titled as the dialog, other than it.
progress_boxes() { windows_titled "$dialog_title_pattern" | grep -vx "$window" || true; }
# Fails when a progress box shows within TENTHS of a second.
expect_no_progress_box_for() {
  for ((i = 0; i < $1; i++)); do
    [[ -z $(progress_boxes) ]] || fail "a progress box is on screen: $2"
    sleep 0.1
  done
}
# Answers the box WINDOW with KEY, as the user does.
answer() {
  xdotool windowactivate --sync "$1"
  xdotool key --clearmodifiers "$2"
}
# Clicks the close button of WINDOW, in openbox's title bar above the
# window's top right corner.
click_close_button() {
  local width
  width=$(xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: \([0-9]*\)x.*/\1/p')
  xdotool mousemove --window "$1" "$((width - 12))" -11 click 1
}
# The path edit (7, 18 dialog units) and 変換する (126, 116) at 7 x 17
# pixels a character.
type_path() {
  xdotool windowactivate --sync "$window"
  xdotool mousemove --window "$window" 230 50 click 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 10 "$1"
}
click_convert() { xdotool mousemove --window "$window" 287 262 click 1; }
# Converts INPUT: the picker takes the folder it proposes, the input's.
start_conversion() {
  local picker
  type_path "$1"
  click_convert
  picker=$(wait_window '^保存先フォルダーの選択$' 20) || fail "no folder picker for $1"
  sleep 0.5
  answer "$picker" Return
}

# The work must outlast everything tried during it, however fast the machine
# decodes: each flush of a saved file to the disk takes 8 s (strace delays
# it; strace ends as the program does, with its status).
LANGUAGE=ja strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=8000000 \
  taskset -c 0 "$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_window "$dialog_title_pattern" 30) || fail "the dialog did not appear"
wait_for_model_list "$work/app.log" || fail "the model list did not come: $(cat "$work/app.log")"
for _ in $(seq 100); do
  xdotool getactivewindow >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool getactivewindow >/dev/null 2>&1 || fail "openbox manages no window"
sleep 1
# The first model of the built-in list, KM520S: 44.1 kHz.
type_path "$music/long.mp3"
xdotool key --clearmodifiers Tab Tab Down

# 1. The long conversion, and everything that would close or repeat it.
start_conversion "$music/long.mp3"
progress=$(wait_window "$dialog_title_pattern" 20 "$window") || fail "no progress box appeared"
import -window root "$out/sonvexa-busy-progress.png"
answer "$progress" Escape
answer "$progress" alt+F4
click_close_button "$progress"
# The dialog under the modal box: the window manager lets it take the
# requests, the program ignores them.
xdotool windowactivate "$window" 2>/dev/null || true
xdotool key --clearmodifiers Escape alt+F4
click_close_button "$window"
click_convert
sleep 1.5
import -window root "$out/sonvexa-busy-after-escape-and-close.png"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the work"
[[ -n $(windows_titled "$dialog_title_pattern" | grep -x "$window") ]] || fail "the dialog was closed during the work"
[[ $(progress_boxes) == "$progress" ]] || fail "the progress box went during the work: $(progress_boxes)"
[[ -z $(windows_titled '^保存先フォルダーの選択$') ]] || fail "a second conversion started"
echo "during the work: Escape, Alt+F4, the close buttons and 変換する changed nothing"

summary=$(wait_window '^終了$' 180) || fail "no summary box after the long conversion"
[[ -z $(progress_boxes) ]] || fail "the progress box is still up with the summary box"
import -window root "$out/sonvexa-busy-summary.png"
answer "$summary" Return
output=$music/usersound.dat
[[ $(stat -c %s "$output") -eq 2646000 ]] || fail "$output holds $(stat -c %s "$output") bytes, not 30 s"
! wait_window '^終了$' 3 "$summary" >/dev/null || fail "a second summary box appeared"
echo "one conversion, one summary: $output holds 30 s"

# The next song into the same folder: the user agrees to replace the file;
# what is there afterwards is that song, and it stays.
start_conversion "$music/song.wav"
question=$(wait_window '^名前をつけて保存の確認$' 20) || fail "no question before replacing the file"
answer "$question" Return
summary=$(wait_window '^終了$' 60) || fail "no summary box after the second conversion"
answer "$summary" Return
sleep 3
# 8820 frames of 16-bit mono: 0.2 s at 44.1 kHz.
[[ $(stat -c %s "$output") -eq 17640 ]] || fail "$output holds $(stat -c %s "$output") bytes, not the song's 17640"
echo "the second song replaced the file and stayed"

# 2. Boxes of the work.  The error box comes, after the progress box when
# the work has gone on for a while (PROGRESS-FIRST yes); while it is open no
# progress box shows, however long the user takes, nor with the summary.
expect_boxes_of_work() {
  local input=$1 message=$2 name=$3 progress_first=$4 box= summary seen_progress=no
  start_conversion "$input"
  for ((i = 0; i < 1800; i++)); do
    box=$(windows_titled '^ERROR$' | head -n1)
    [[ -n $box ]] && break
    [[ -n $(progress_boxes) ]] && seen_progress=yes
    sleep 0.1
  done
  [[ -n $box ]] || fail "no error box for $input"
  [[ -z $(progress_boxes) ]] || fail "a progress box is over the error box for $input"
  [[ $seen_progress == "$progress_first" ]] || fail "progress box before the error box for $input: $seen_progress"
  expect_no_progress_box_for 25 "while the error box for $input is open"
  import -window root "$out/sonvexa-busy-$name.png"
  answer "$box" Return
  summary=$(wait_window '^ERROR$' 20 "$box") || fail "no summary box for $input"
  [[ -z $(progress_boxes) ]] || fail "a progress box is over the summary for $input"
  expect_no_progress_box_for 15 "with the summary for $input"
  answer "$summary" Return
  grep -q "$message" "$work/app.log" || fail "no \"$message\" in the log for $input"
  echo "$name: \"$message\", no progress box over it or after it"
}
expect_boxes_of_work "$work/gone/missing.wav" 'ファイルが開けません' missing-file no
expect_boxes_of_work "$work/read-only/long.mp3" '保存ファイルが開けません' read-only-folder yes
expect_boxes_of_work "$work/card/long.mp3" '保存ファイルに書き込めません' full-card yes
[[ -z $(ls -A "$work/card" | grep -vx long.mp3) ]] || fail "the full card holds $(ls -A "$work/card")"

# The dialog is free again: Escape ends the program.
answer "$window" Escape
timeout 15 tail --pid="$app_pid" -f /dev/null || fail "the program did not end after Escape"
status=0
wait "$app_pid" || status=$?
app_pid=
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "screenshots: $out/sonvexa-busy-*.png"
