#!/usr/bin/env bash
# The real dialog program in a virtual X server with two SD cards mounted the
# way a desktop mounts them, /media/user/SD CARD 1 and /media/user/SD CARD 2
# (roots that differ only at the end), in a mount namespace of the test's own
# with a fake sysfs over /sys that says both are partitions of USB card
# readers.  The closed drive combo shows each card's name, the open list the
# whole roots; mounting something else leaves the choice alone; 変換する
# writes onto the chosen card.  Screenshots are kept for anyone to look at.
#
# Usage: sonvexa_x11_cards_test.sh PROGRAM SCREENSHOT-PREFIX WAV-FILE
# (QT_STYLE_OVERRIDE chooses Qt's style, as for any Qt program.)
# Exits 77 (skipped) without the right to make a mount namespace.
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
prefix=$2
wav=$3

if [[ -z ${SONVEXA_IN_NAMESPACE:-} ]]; then
  unshare --mount true 2>/dev/null || { echo "SKIP: no mount namespace of our own"; exit 77; }
  SONVEXA_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

begin_x_test "$prefix-failure.png"
end_of_test() { umount "$work/scratch" 2>/dev/null || true; }

# The fake sysfs: sdb and sdc, USB card readers ("removable"), each with
# partition 1.
sys=$work/sys
for disk in sdb sdc; do
  mkdir -p "$sys/devices/virtual/block/$disk/${disk}1" "$sys/class/block"
  echo 1 >"$sys/devices/virtual/block/$disk/removable"
  echo 1 >"$sys/devices/virtual/block/$disk/${disk}1/partition"
  ln -s "../../devices/virtual/block/$disk/${disk}1" "$sys/class/block/${disk}1"
done

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export XDG_RUNTIME_DIR=$work

# The cards: memory file systems that name the partitions as their source,
# as the volume layer finds a card behind a mount without a device number.
mount --bind "$sys" /sys
# /media of the namespace's own, so that nothing is left on the machine.
mount -t tmpfs -o size=1m tmpfs /media
card1="/media/user/SD CARD 1"
card2="/media/user/SD CARD 2"
mkdir -p "$card1" "$card2"
mount -t tmpfs -o size=1m /dev/sdb1 "$card1"
mount -t tmpfs -o size=1m /dev/sdc1 "$card2"

LANGUAGE=ja "$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_window "$dialog_title_pattern" 30) || fail "the dialog did not appear"
wait_for_model_list "$work/app.log" || fail "the model list did not come: $(cat "$work/app.log")"
sleep 1
read -r win_x win_y < <(xdotool getwindowgeometry "$window" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
# Screenshots of the screen around the window, for the open list and the
# tooltip, which are windows of their own.
around_window() {
  import -window root -crop "760x420+$((win_x > 20 ? win_x - 20 : 0))+$((win_y > 20 ? win_y - 20 : 0))" "$1" ||
    fail "no screenshot"
}

# The drive combo: 65 x 30 dialog units at (7, 99), 7 x 17 pixels a
# character: (12, 210), 114 pixels wide.
combo_x=$((12 + 57))
combo_y=$((210 + 10))
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" "$combo_x" "$combo_y" click 1
sleep 1
around_window "$prefix-open-list.png"
# The list holds the last card found on top: SD CARD 2, then SD CARD 1.
xdotool key --clearmodifiers Return
sleep 0.5
import -window "$window" "$prefix-card-2.png" || fail "no screenshot"

# Another mount (a memory file system elsewhere) leaves the choice alone for
# longer than the poll's period.
mkdir -p "$work/scratch"
mount -t tmpfs -o size=64k tmpfs "$work/scratch"
sleep 1.5
umount "$work/scratch"
sleep 1.5
import -window "$window" "$prefix-card-2-after-other-mount.png" || fail "no screenshot"

# The list opens on the choice that held (SD CARD 2, on top): one down is
# SD CARD 1.  (Had the choice been dropped, Down would pick the top item.)
xdotool mousemove --window "$window" "$combo_x" "$combo_y" click 1
sleep 1
xdotool key --clearmodifiers Down Return
sleep 0.5
import -window "$window" "$prefix-card-1.png" || fail "no screenshot"
xdotool mousemove --window "$window" "$combo_x" "$combo_y" click 1
sleep 1
xdotool key --clearmodifiers Up Return
sleep 0.5
# The tooltip: the whole root.
xdotool mousemove --window "$window" "$((combo_x + 5))" "$((combo_y + 2))"
sleep 2.5
around_window "$prefix-tooltip.png"

# A conversion onto the chosen card, with the keyboard: path, model, then
# 変換する; the card's usersound folder is created on request; the picker
# opens in it and takes it.
mkdir -p "$work/music"
cp "$wav" "$work/music/song.wav"
xdotool windowfocus --sync "$window"
# The path edit at (7, 18) dialog units, 変換する at (126, 116).
xdotool mousemove --window "$window" 230 50 click 1
xdotool type --delay 10 "$work/music/song.wav"
xdotool key --clearmodifiers Tab Tab Down
sleep 0.5
xdotool mousemove --window "$window" 287 262 click 1
question=$(wait_window '^フォルダ作成の確認$' 20) ||
  fail "no offer to create the usersound folder appeared"
xdotool windowfocus --sync "$question"
xdotool key --clearmodifiers Return
picker=$(wait_window '^保存先フォルダーの選択$' 20) ||
  fail "no folder picker appeared"
xdotool windowfocus --sync "$picker"
sleep 0.5
import -window "$picker" "$prefix-picker.png" || fail "no screenshot of the picker"
xdotool key --clearmodifiers Return
summary=$(wait_window '^終了$' 20) ||
  fail "no summary box appeared"
xdotool windowfocus --sync "$summary"
xdotool key --clearmodifiers Return
[[ -f "$card2/usersound/usersound.dat" ]] || fail "nothing written to $card2/usersound: $(ls -R /media/user)"
[[ ! -e "$card1/usersound" ]] || fail "something written to $card1"
echo "converted onto $card2/usersound/usersound.dat"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
timeout 15 tail --pid="$app_pid" -f /dev/null || fail "the program did not end after Escape"
app_pid=
echo "screenshots: $prefix-*.png"
