#!/usr/bin/env bash
# 「おすすめ」 in the excerpt window ("範囲と音量") of the real program, under X
# with a window manager, driven with the keyboard only, on a made song of
# 1:30 with a chorus (tests/support/generated_songs.py), as an MP3 that
# decodes in pieces:
# - the button follows the start field in the tab order; pressed, it puts
#   the start where `sonvexa-convert --start auto` does, and the status
#   line says so as a screen reader reads it: how often the section is
#   heard and where it starts (the exact time and the command line's words
#   in its tooltip);
# - OK keeps it, and 変換する writes the very file that
#   `sonvexa-convert --start auto` writes, byte for byte.
# Screenshots of the window stay in SCREENSHOT-FOLDER.
#
# Run by tests/support/with_accessibility.sh.
# Usage: sonvexa_x11_suggest_test.sh PROGRAM CONVERTER SCREENSHOT-FOLDER
# Exits 77 (skipped) when openbox, ffmpeg or numpy is missing.
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
converter=$2
shots=$3
support=$(dirname "$0")/../support

# Debian's Python, which has Debian's numpy.
python=/usr/bin/python3
for tool in openbox ffmpeg "$python"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
"$python" -c 'import numpy' 2>/dev/null || { echo "SKIP: numpy is not installed"; exit 77; }

begin_x_test "$shots/sonvexa-suggest-failure.png"

# window_says PATTERN [SECONDS]: waits until a line of the excerpt window's
# texts matches PATTERN (a grep regular expression); fails with them.
window_says() {
  local pattern=$1 seconds=${2:-1} texts i
  for ((i = 0; i < seconds * 2; i++)); do
    texts=$("$python" "$support/accessible_texts.py" '^範囲と音量$') ||
      fail "the window cannot be read"
    grep -q -- "$pattern" <<<"$texts" && return 0
    sleep 0.5
  done
  fail "the window does not say /$pattern/: $texts"
}

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
start_openbox "$work" || fail "openbox did not start: $(cat "$work/openbox.log")"
# No sound server: none is started for the program, nor by it.
mkdir -m 700 "$work/home"
export HOME=$work/home
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf

# Intro, verse, chorus, verse, chorus, bridge, outro at 120 BPM: the
# choruses start at 0:20.5 and 0:52.5, and either leaves the 30 s of the
# user sound inside the song.
mkdir "$work/card"
song=$work/card/song.mp3
"$python" - "$support" "$work/song.wav" <<'EOF' || fail "the song could not be made"
import sys
sys.path.insert(0, sys.argv[1])
import generated_songs as made
plan = made.SongPlan(
    name='suggest', bpm=120.0, key=52,
    sections=[made.Section('intro', 2), made.Section('verse', 8, 0, 0.7),
              made.Section('chorus', 8, 0, 1.1), made.Section('verse', 8, 0, 0.7),
              made.Section('chorus', 8, 0, 1.2), made.Section('bridge', 8, 0, 0.8),
              made.Section('outro', 2)],
    progression={}, timbre={'verse': 'soft', 'chorus': 'bright', 'bridge': 'hollow'},
    lead_in=0.5, lead_out=1.0, seed=3)
song = made.make_song(plan, rate=44100)
made.write_wav(sys.argv[2], song.samples, song.rate)
EOF
ffmpeg -nostdin -v error -i "$work/song.wav" -c:a libmp3lame -b:a 160k "$song" ||
  fail "the song could not be encoded"
# KM520S, the first model of the built-in list, and the user sound.
"$converter" --start auto "$song" "$work/expected.dat" 2>"$work/converter.log" ||
  fail "the converter failed: $(cat "$work/converter.log")"
chose=$(sed -n 's/^sonvexa-convert: --start auto chose \([^ ]*\) (\(.*\))$/\1 \2/p' \
  "$work/converter.log")
read -r time why <<<"$chose"
[[ $why =~ ^the\ start\ of\ a\ section\ heard\ ([0-9]+)\ times$ ]] ||
  fail "the converter found no chorus: $(cat "$work/converter.log")"
heard=${BASH_REMATCH[1]}
echo "sonvexa-convert --start auto chose $time ($why)"
minutes_seconds=${time%.*}

open_excerpt_window "$program" "$song"
# From the waveform: the start field, then おすすめ; pressed at once, while
# the song may still decode.
xdotool key --clearmodifiers Tab Tab space
window_says "^label: 繰り返し $heard 回の区間の先頭（$minutes_seconds） \\[$song: suggest: chose $time ($why)\\]\$" 10
window_says "^text: $time\$"
import -window "$excerpt" "$shots/sonvexa-suggest.png" || fail "no screenshot of the window"
echo "screenshot: $shots/sonvexa-suggest.png"

# Past the fades and the loudness check box (▶ and the loudness target are
# disabled) to OK.
xdotool key --clearmodifiers Tab Tab Tab Tab space
for _ in $(seq 50); do
  [[ -z $(windows_titled '^範囲と音量$') ]] && break
  sleep 0.1
done
[[ -z $(windows_titled '^範囲と音量$') ]] || fail "OK did not close the window"

# 変換する, into the card's folder that the picker proposes.
output=$work/card/usersound.dat
convert_into_proposed_folder
[[ -f $output ]] || fail "no $output"
cmp "$output" "$work/expected.dat" ||
  fail "the file differs from the one that sonvexa-convert --start auto writes"
echo "the file equals sonvexa-convert --start auto's ($(stat -c %s "$output") bytes)"

quit_program
