#!/usr/bin/env bash
# Every failure of 変換する in the real program says why: under X with a
# window manager, in a Japanese desktop's locale (ja_JP.UTF-8), each box is
# read as a screen reader reads it (tests/support/accessible_texts.py) and
# must show its fixed text and, under it, the file, the step and the reason,
# the system's reason in Japanese.  One program converts, by keyboard, in
# turn: a deleted input, a file that is no sound file, a WAV without audio,
# an output that is the input (a hard link), and, in a mount namespace of
# the test's own, a read-only folder and a full one (small memory file
# systems).  A screenshot of each first box stays in SCREENSHOT-FOLDER.
#
# Run by tests/support/with_accessibility.sh.
# Usage: sonvexa_x11_reasons_test.sh PROGRAM SCREENSHOT-FOLDER LOCALE-FOLDER
# Exits 77 (skipped) without openbox, ffmpeg or the Japanese locale's
# sources; the two mounted folders are left out without a mount namespace.
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
# shellcheck source=../support/japanese_locale.sh
source "$(dirname "$0")/../support/japanese_locale.sh"
program=$1
shots=$2
locales=$3
read_texts=$(dirname "$0")/../support/accessible_texts.py

for tool in openbox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [[ -z ${SONVEXA_IN_NAMESPACE:-} ]] && unshare --mount true 2>/dev/null; then
  SONVEXA_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
use_japanese_locale "$locales" || { echo "SKIP: no Japanese locale (locales)"; exit 77; }

begin_x_test "$shots/sonvexa-reasons-failure.png"
chmod 755 "$work"
end_of_test() { umount "$work/read-only" "$work/full" 2>/dev/null || true; }

# The inputs, each in a folder of its own, which the folder picker proposes.
mkdir -p "$work/gone" "$work/text" "$work/silence" "$work/same" "$work/read-only" "$work/full"
printf 'just some text, no sound\n' >"$work/text/notes.wav"
# RIFF/WAVE, 16-bit mono at 44.1 kHz, its "data" chunk empty.
printf 'RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\0\0\0\0' \
  >"$work/silence/silence.wav"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=2:sample_rate=44100" \
  "$work/same/song.wav"
ln "$work/same/song.wav" "$work/same/usersound.dat"
# Two memory file systems: one read-only, one too small for the 30 s that
# a 40 s MP3 gives.
mounted=
if [[ -n ${SONVEXA_IN_NAMESPACE:-} ]]; then
  mount -t tmpfs -o size=1m tmpfs "$work/read-only"
  cp "$work/same/song.wav" "$work/read-only/song.wav"
  mount -o remount,ro "$work/read-only"
  mount -t tmpfs -o size=1m tmpfs "$work/full"
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=40:sample_rate=44100" \
    -c:a libmp3lame -b:a 64k "$work/full/song.mp3"
  mounted=yes
fi

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
start_openbox "$work" || fail "openbox did not start: $(cat "$work/openbox.log")"
export XDG_RUNTIME_DIR=$work

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_window '^サウンドデータ変換ツール \(ソノリカソフト\)$' 30) ||
  fail "the dialog did not appear"
wait_for_model_list "$work/app.log" || fail "the model list did not come"
xdotool windowfocus --sync "$window"
# From the path edit: 参照, then the model combo's first entry.
xdotool key --clearmodifiers Tab Tab Down

# convert NAME INPUT BOX...: puts INPUT into the path edit, clicks 変換する,
# takes the folder that the picker proposes, and reads the boxes that come:
# each BOX is "TITLE|TEXT|WHY" (WHY a regular expression, empty for a box
# without one), answered with Return.
convert() {
  local name=$1 input=$2 expected title text why texts box picker first=yes
  shift 2
  xdotool windowfocus --sync "$window"
  # The path edit at (7, 18) dialog units, 変換する at (126, 116).
  xdotool mousemove --window "$window" 230 50 click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$input"
  xdotool mousemove --window "$window" 287 262 click 1
  picker=$(wait_window '^保存先フォルダーの選択$' 20) || fail "$name: no folder picker appeared"
  xdotool windowfocus --sync "$picker"
  sleep 0.5
  xdotool key --clearmodifiers Return
  for expected in "$@"; do
    IFS='|' read -r title text why <<<"$expected"
    box=$(wait_window "^$title\$" 20) || fail "$name: no box \"$title\" appeared"
    texts=$(/usr/bin/python3 "$read_texts" "^$title\$") || fail "$name: the box cannot be read"
    if [[ -n $first ]]; then
      import -window "$box" "$shots/sonvexa-reasons-$name.png" || fail "$name: no screenshot"
      first=
    fi
    grep -qxF "label: $text" <<<"$texts" || fail "$name: the box \"$text\" says: $texts"
    if [[ -n $why ]]; then
      grep -qE "^label: $why\$" <<<"$texts" || fail "$name: the box \"$text\" gives no why /$why/: $texts"
    elif [[ $(grep -c '^label: ' <<<"$texts") -ne 1 ]]; then
      fail "$name: the box \"$text\" says more: $texts"
    fi
    echo "$name: $(grep '^label: ' <<<"$texts" | sed 's/^label: //' | tr '\n' '|')"
    xdotool windowfocus --sync "$box"
    xdotool key --clearmodifiers Return
    for _ in $(seq 50); do
      [[ $(windows_titled "^$title\$") != "$box" ]] && break
      sleep 0.1
    done
  done
  for _ in $(seq 50); do
    [[ -z $(windows_titled '^(ERROR|終了)$') ]] && break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null || fail "$name: the program ended"
}

failed='ERROR|出力に失敗しました|'
convert gone "$work/gone/song.wav" \
  "ERROR|ファイルが開けません|$work/gone/song.wav: open: そのようなファイルやディレクトリはありません" \
  "$failed"
convert text "$work/text/notes.wav" \
  "ERROR|取り扱えないファイル形式です|$work/text/notes.wav: not a RIFF/WAVE file" "$failed"
convert silence "$work/silence/silence.wav" \
  "ERROR|出力に失敗しました|$work/silence/silence.wav: no audio"
convert same "$work/same/song.wav" \
  "名前をつけて保存の確認|usersound.datは既に存在します。\\n上書きしますか?|" \
  "ERROR|出力に失敗しました|the output '$work/same/usersound.dat' is the same file as the input '$work/same/song.wav'; the input is never written over"
if [[ -n $mounted ]]; then
  convert read-only "$work/read-only/song.wav" \
    "ERROR|保存ファイルが開けません|$work/read-only/usersound.dat: 読み込み専用ファイルシステムです" \
    "$failed"
  convert full "$work/full/song.mp3" \
    "ERROR|保存ファイルに書き込めません|$work/full/usersound.dat: not enough room: 2646000 bytes needed, [0-9]+ bytes free.*" \
    "$failed"
else
  echo "read-only, full: left out, no mount namespace"
fi
cmp -s "$work/same/song.wav" "$work/same/usersound.dat" || fail "same: the input changed"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
timeout 15 tail --pid="$app_pid" -f /dev/null || fail "the program did not end"
app_pid=
echo "screenshots: $shots/sonvexa-reasons-*.png"
