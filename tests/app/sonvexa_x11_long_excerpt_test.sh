#!/usr/bin/env bash
# The excerpt window ("範囲と音量") of the real program on a 70-minute song,
# in a virtual X server, driven with the keyboard:
# - the window decodes the song once, and the program's peak memory
#   (VmHWM) stays within 150 MiB, printed;
# - a start of 35:00 with fades of 3 s and 5 s and -14 LUFS: the
#   screenshot shows both strips (the lower one wide enough to grab, the
#   fades as ramps) and the hint under them;
# - OK: the screenshot of the main dialog shows the range beside
#   範囲と音量….
# The song (a 5-minute MP3 whose level swells and ebbs, 14 times its frames)
# is kept in the screenshot folder for the next run.
#
# Usage: sonvexa_x11_long_excerpt_test.sh PROGRAM SCREENSHOT-FOLDER
# Exits 77 (skipped) when ffmpeg is missing.
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
shots=$2
limit_kib=$((150 * 1024))

command -v ffmpeg >/dev/null || { echo "SKIP: ffmpeg is not installed"; exit 77; }

begin_x_test "$shots/sonvexa-long-excerpt-failure.png"

song=$shots/seventy_min_swelling.mp3
if [[ ! -s $song ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=300" \
    -af "volume='5*(0.2+0.75*abs(sin(PI*t/9))*(0.3+0.7*abs(sin(PI*t/47))))':eval=frame,aformat=channel_layouts=stereo" \
    -c:a libmp3lame -compression_level 9 -b:a 128k "$work/five_min.mp3"
  ffmpeg -nostdin -v error -y -stream_loop 13 -i "$work/five_min.mp3" -c copy "$work/song.mp3"
  mv "$work/song.mp3" "$song"
fi

# cpu_ticks PID: the process's processor time so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# wait_until_idle PID SECONDS: until the process has used next to no
# processor time for a second (its decoding and render are done).
wait_until_idle() {
  local pid=$1 seconds=$2 before after quiet=0 i
  before=$(cpu_ticks "$pid")
  for ((i = 0; i < seconds * 2; i++)); do
    sleep 0.5
    after=$(cpu_ticks "$pid")
    if ((after - before <= 2)); then
      ((++quiet >= 2)) && return 0
    else
      quiet=0
    fi
    before=$after
  done
  return 1
}

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
# No sound server: ▶ stays disabled and Tab passes it by.
mkdir -m 700 "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf

open_excerpt_window "$program" "$song"
wait_until_idle "$app_pid" 180 || fail "the song did not decode within 3 minutes"
# From the waveform: the start, past おすすめ the fades, the loudness check
# box.
xdotool key --clearmodifiers Tab ctrl+a
xdotool type --delay 20 "35:00"
xdotool key --clearmodifiers Tab Tab ctrl+a
xdotool type --delay 20 "3"
xdotool key --clearmodifiers Tab ctrl+a
xdotool type --delay 20 "5"
xdotool key --clearmodifiers Tab space
wait_until_idle "$app_pid" 120 || fail "the excerpt did not render within 2 minutes"
import -window "$excerpt" "$shots/sonvexa-long-excerpt.png" || fail "no screenshot of the window"
echo "screenshot: $shots/sonvexa-long-excerpt.png"

peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status")
echo "peak memory of the program (VmHWM): $((peak_kib / 1024)) MiB (at most $((limit_kib / 1024)) MiB)"
((peak_kib <= limit_kib)) || fail "the program took $((peak_kib / 1024)) MiB at its peak"

# The loudness target, ▶ (disabled), OK.
xdotool key --clearmodifiers Tab Tab space
for _ in $(seq 50); do
  [[ -z $(windows_titled '^範囲と音量$') ]] && break
  sleep 0.1
done
[[ -z $(windows_titled '^範囲と音量$') ]] || fail "OK did not close the window"
xdotool windowfocus --sync "$window"
sleep 0.5
import -window "$window" "$shots/sonvexa-long-excerpt-dialog.png" || fail "no screenshot of the dialog"
echo "screenshot: $shots/sonvexa-long-excerpt-dialog.png"

quit_program
