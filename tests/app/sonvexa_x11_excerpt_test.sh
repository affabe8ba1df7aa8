#!/usr/bin/env bash
# The excerpt window ("範囲と音量") in the real program, in a virtual X server,
# heard through a real sound server (PulseAudio, its sink a pipe), driven
# with the keyboard only:
# - `sonvexa SONG` starts with the song in the path edit; the window opens
#   from the main dialog's button and shows the song's waveform (kept in a
#   screenshot);
# - a start of 1:05, a fade-out of 2 s and -14 LUFS are set, ▶ plays, and
#   what the sink played is, once aligned, the very samples that
#   `sonvexa-convert --start 1:05 --fade-out 2 --loudness -14 SONG -`
#   writes;
# - OK keeps the settings and 変換する writes that same file, byte for byte;
# - without a sound server, ▶ is disabled (Tab passes it by) and the same
#   settings still convert.
#
# Usage: sonvexa_x11_excerpt_test.sh PROGRAM CONVERTER SCREENSHOT-FOLDER
# Exits 77 (skipped) when PulseAudio, ffmpeg or numpy is missing.
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
converter=$2
shots=$3

# Debian's Python, which has Debian's numpy.
python=/usr/bin/python3
for tool in pulseaudio pactl ffmpeg "$python"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
"$python" -c 'import numpy' 2>/dev/null || { echo "SKIP: numpy is not installed"; exit 77; }

begin_x_test "$shots/sonvexa-excerpt-failure.png"
end_of_test() { pulseaudio -k 2>/dev/null || true; }

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
# The sound server's socket and cookie stay in the test's own folders, and
# no client starts a server of its own.
mkdir -m 700 "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf

# A song of 1:40 that never repeats itself (two sweeps and noise), so that
# a recording aligns with it at one place only.
mkdir "$work/card"
song=$work/card/song.mp3
ffmpeg -nostdin -v error -f lavfi \
  -i "aevalsrc=0.3*sin(2*PI*(200+5*t)*t)+0.1*random(0)|0.3*sin(2*PI*(300+3*t)*t)+0.1*random(1):d=100:s=44100" \
  -c:a libmp3lame -b:a 192k "$song"
# KM520S, the first model of the built-in list: 44.1 kHz.
"$converter" --start 1:05 --fade-out 2 --loudness -14 "$song" - >"$work/expected.raw" \
  2>"$work/converter.log" || fail "the converter failed: $(cat "$work/converter.log")"

# open_song_excerpt: the excerpt window on the song, its waveform drawn
# (1:40 takes a fraction of a second).
open_song_excerpt() {
  open_excerpt_window "$program" "$song"
  sleep 2
}

# set_excerpt: from the waveform, which has the focus: the start, past
# おすすめ and the fade-in to the fade-out, and the loudness check box (its
# target stays at -14).
set_excerpt() {
  xdotool key --clearmodifiers Tab ctrl+a
  xdotool type --delay 20 "1:05.000"
  xdotool key --clearmodifiers Tab Tab Tab ctrl+a
  xdotool type --delay 20 "2"
  xdotool key --clearmodifiers Tab space Tab
}

# convert_and_compare NAME: OK, then 変換する into the card's folder that the
# picker proposes; the file must be the converter's, byte for byte.
convert_and_compare() {
  local name=$1 output=$work/card/usersound.dat
  rm -f "$output"
  # The focus is back on the button that opened the window.
  convert_into_proposed_folder "$name"
  [[ -f $output ]] || fail "$name: no $output"
  cmp "$output" "$work/expected.raw" ||
    fail "$name: the file differs from the converter's with the same settings"
  echo "$name: the file equals the converter's ($(stat -c %s "$output") bytes)"
  quit_program "$name"
}

# --- With a sound server: hear it, then write it. ---
# The sound card is a pipe sink that writes what it plays, in real time, into
# a FIFO that the test reads: unlike a null sink's monitor, which misses
# what a rewind replaces when a stream starts, it gives every sample played.
mkfifo "$work/sink.fifo"
cat "$work/sink.fifo" >"$work/played.raw" &
more_pids=($!)
pulseaudio -D --exit-idle-time=-1 -n \
  --load="module-pipe-sink sink_name=test file=$work/sink.fifo format=s16le rate=44100 channels=1 use_system_clock_for_timing=yes" \
  --load=module-native-protocol-unix 2>"$work/pulseaudio.log" ||
  fail "PulseAudio did not start: $(cat "$work/pulseaudio.log")"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "PulseAudio does not answer"

open_song_excerpt
import -window "$excerpt" "$shots/sonvexa-excerpt.png" || fail "no screenshot of the window"
echo "screenshot: $shots/sonvexa-excerpt.png"
set_excerpt
sleep 1
# ▶ follows the loudness target.
xdotool key --clearmodifiers Tab space
sleep 1
import -window "$excerpt" "$shots/sonvexa-excerpt-playing.png" || fail "no screenshot while playing"
# 30 s of excerpt, and a margin.
sleep 31
# The server's end closes the FIFO, which ends the recorder.
pulseaudio -k
wait "${more_pids[0]}" 2>/dev/null || true
more_pids=()
"$python" - "$work/expected.raw" "$work/played.raw" <<'EOF' || fail "what was played is not what the file gets"
import sys
import numpy as np
expected = np.fromfile(sys.argv[1], dtype="<i2").astype(np.float64)
played = np.fromfile(sys.argv[2], dtype="<i2").astype(np.float64)
size = 1 << int(np.ceil(np.log2(len(expected) + len(played))))
correlation = np.fft.irfft(np.fft.rfft(played, size) * np.conj(np.fft.rfft(expected, size)), size)
lag = int(np.argmax(correlation))
if lag > size // 2:
    lag -= size
# Every sample of the excerpt must be there.
first = max(0, -lag)
heard = played[first + lag:len(expected) + lag]
wanted = expected[first:first + len(heard)]
difference = np.abs(heard - wanted)
print(f"aligned at {lag} samples: {len(heard)} of {len(expected)} samples heard, "
      f"largest difference {difference.max():.0f}")
if len(heard) < len(expected):
    sys.exit(f"{len(expected) - len(heard)} samples of the excerpt were not heard")
if difference.max() > 1:
    worst = int(np.argmax(difference))
    print(f"first difference at {int(np.argmax(difference > 1)) + first}, largest at {worst + first}: "
          f"played {heard[worst]:.0f}, the file {wanted[worst]:.0f}; "
          f"{int(np.sum(difference > 1))} samples differ")
    sys.exit("the samples differ")
EOF
# OK keeps the settings.
xdotool key --clearmodifiers Tab space
convert_and_compare "with a sound server"

# --- Without a sound server: no ▶, the same file. ---
open_song_excerpt
set_excerpt
# ▶ is disabled, so the next Tab reaches OK.
xdotool key --clearmodifiers Tab space
for _ in $(seq 50); do
  [[ -z $(windows_titled '^範囲と音量$') ]] && break
  sleep 0.1
done
[[ -z $(windows_titled '^範囲と音量$') ]] ||
  fail "without a sound server, the Tab after the loudness did not reach OK: ▶ takes the focus"
convert_and_compare "without a sound server"
