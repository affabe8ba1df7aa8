#!/usr/bin/env bash
# ▶ in the excerpt window ("範囲と音量") of the real program while its sound
# server goes away and comes back, under X with a window manager and a real
# PulseAudio whose sink is a null sink, driven with the keyboard; the boxes
# and the status line are read as a screen reader reads them
# (tests/support/accessible_texts.py):
# - the server has no sink at first: ▶ is disabled and says why; a sink
#   comes, and ▶ is enabled;
# - the server stops while the excerpt plays: the box "音声を再生できません"
#   says why (the sound library's reason), the status line says that the
#   sound server is missing, and the program goes on;
# - the server is back: ▶ plays again;
# - another sink comes and the first goes: ▶ plays on the one left;
# - the default sink changes (pactl set-default-sink): ▶ is heard on the
#   new default, and not on the old one;
# - the server stops before ▶: the same box; back again, ▶ plays;
# - the server stays away for 8 s, long after a first try to find it
#   again: back, ▶ is heard;
# - the start typed before stays through all of it, and the program ends
#   normally.
# What ▶ plays is heard on a null sink's monitor, recorded with parec.
# Screenshots of the box and the window stay in SCREENSHOT-FOLDER.
#
# Run by tests/support/with_accessibility.sh.
# Usage: sonvexa_x11_sound_server_test.sh PROGRAM SCREENSHOT-FOLDER
# Exits 77 (skipped) when PulseAudio, openbox or ffmpeg is missing.
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
shots=$2
read_texts=$(dirname "$0")/../support/accessible_texts.py

for tool in pulseaudio pactl parec ffmpeg openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

begin_x_test "$shots/sonvexa-sound-server-failure.png"
end_of_test() { pulseaudio -k 2>/dev/null || true; }

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
start_openbox "$work" || fail "openbox did not start: $(cat "$work/openbox.log")"
# The sound server's socket and cookie stay in the test's own folders, and
# no client starts a server of its own.
mkdir -m 700 "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf

# start_server [SINK]: the server, with a null sink named "test", or the
# module SINK ("" for none).
start_server() {
  local sink=${1-module-null-sink sink_name=test}
  pulseaudio -D --exit-idle-time=-1 -n ${sink:+"--load=$sink"} \
    --load=module-native-protocol-unix 2>>"$work/pulseaudio.log" ||
    fail "PulseAudio did not start: $(cat "$work/pulseaudio.log")"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "PulseAudio does not answer"
}
stop_server() {
  pulseaudio -k
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 || return 0; sleep 0.1; done
  fail "PulseAudio did not stop"
}
# plays [SINK]: whether the program plays into the server (into SINK),
# within 3 s.
plays() {
  local sink=${1:-} index
  [[ -z $sink ]] || index=$(pactl list short sinks | awk -v name="$sink" '$2 == name { print $1 }')
  for _ in $(seq 30); do
    pactl list short sink-inputs 2>/dev/null | awk -v want="${index:-}" \
      'want == "" || $2 == want { found = 1 } END { exit !found }' && return 0
    sleep 0.1
  done
  return 1
}
# window_says PATTERN [SECONDS]: waits until a line of the excerpt window's
# texts matches PATTERN (a grep regular expression); fails with them.
window_says() {
  local pattern=$1 seconds=${2:-1} texts i
  for ((i = 0; i < seconds * 2; i++)); do
    texts=$(/usr/bin/python3 "$read_texts" '^範囲と音量$') || fail "the window cannot be read"
    grep -q -- "$pattern" <<<"$texts" && return 0
    sleep 0.5
  done
  fail "the window does not say /$pattern/: $texts"
}
alive() { kill -0 "$app_pid" 2>/dev/null || fail "$1: the program ended: $(tail -n 5 "$work/app.log")"; }
press_play() {
  xdotool windowfocus --sync "$excerpt"
  xdotool key --clearmodifiers space
}
# check_box NAME: the box that says why ▶ does not play is up; the server
# comes back at once; the box must say its text and Qt's reason.  Closes it.
check_box() {
  local name=$1 box texts
  box=$(wait_window '^ERROR$' 10) || fail "$name: no box came up"
  start_server
  texts=$(/usr/bin/python3 "$read_texts" '^ERROR$') || fail "$name: the box cannot be read"
  import -window "$box" "$shots/sonvexa-sound-server-$name.png" || fail "$name: no screenshot"
  grep -qx 'label: 音声を再生できません' <<<"$texts" || fail "$name: the box says: $texts"
  grep -Eq '^label: Null Output: (play|connect): .+' <<<"$texts" ||
    fail "$name: the box gives no reason: $texts"
  echo "$name: the box says: $(grep -v 'push button' <<<"$texts" | tr '\n' ' ')"
  xdotool windowfocus --sync "$box"
  xdotool key --clearmodifiers Return
  for _ in $(seq 50); do [[ -z $(windows_titled '^ERROR$') ]] && break; sleep 0.1; done
  alive "$name"
}
# found_again NAME: waits up to 10 s until the program is a client of the
# server again (it looks every second; a loaded machine takes longer).
found_again() {
  for _ in $(seq 100); do
    pactl list clients 2>/dev/null | grep -q 'application.name = "Sonvexa"' && return 0
    sleep 0.1
  done
  fail "$1: the program does not find the server again"
}
# play_again NAME: once the program has found the server again, ▶ plays;
# ■ stops.
play_again() {
  local name=$1
  found_again "$name"
  press_play
  plays || fail "$name: ▶ does not play once the server is back"
  [[ -z $(windows_titled '^ERROR$') ]] || fail "$name: a box came up once the server is back"
  press_play
  echo "$name: ▶ plays again once the server is back"
}

# heard NAME SINK... : records the monitors of SINKs while ▶ plays for 1.5 s,
# then ■; prints, for each, "SINK loud" or "SINK silent".
heard() {
  local name=$1 sink
  shift
  more_pids=()
  for sink in "$@"; do
    parec -d "$sink.monitor" --format=s16le --rate=44100 --channels=1 >"$work/$name-$sink.raw" &
    more_pids+=($!)
  done
  sleep 0.5
  press_play
  sleep 1.5
  press_play
  for pid in "${more_pids[@]}"; do kill "$pid"; wait "$pid" 2>/dev/null || true; done
  more_pids=()
  for sink in "$@"; do
    /usr/bin/python3 - "$work/$name-$sink.raw" "$sink" <<'EOF'
import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
# A null sink's monitor gives exact zeros for silence.
print(sys.argv[2], "loud" if samples and max(map(abs, samples)) > 1000 else "silent")
EOF
  done
}

# A song of a minute, longer than the excerpt.
song=$work/song.wav
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=60:sample_rate=44100" "$song"
# A server without a sink: no output.
start_server ""
open_excerpt_window "$program" "$song"
window_says '^push button: 再生 (disabled) \[音声の出力先が見つからないため再生できません\]$' 3
window_says '^label: 音声の出力先が見つかりません \['
pactl load-module module-null-sink sink_name=test >/dev/null
window_says '^push button: 再生$' 3
echo "no output: ▶ disabled and says why; a sink came: ▶ enabled"
# From the waveform: a start of 0:20, then past おすすめ, the fades and the
# loudness check box to ▶.
xdotool key --clearmodifiers Tab ctrl+a
xdotool type --delay 20 "0:20"
xdotool key --clearmodifiers Tab Tab Tab Tab Tab
press_play
plays || fail "▶ does not play"

stop_server
check_box while-playing
window_says '^label: サウンドサーバーに接続できません \[Null Output: play: .'
import -window "$excerpt" "$shots/sonvexa-sound-server-status.png" || fail "no screenshot"
play_again while-playing

pactl load-module module-null-sink sink_name=other >/dev/null
pactl unload-module "$(pactl list short modules | awk '/sink_name=test/ { print $1 }')"
sleep 1.5
press_play
plays other || fail "▶ does not play on the output that is left"
press_play
echo "another output: ▶ plays on it"

pactl load-module module-null-sink sink_name=second >/dev/null
sleep 0.5
pactl set-default-sink second
sleep 0.5
result=$(heard default second other)
[[ $result == $'second loud\nother silent' ]] ||
  fail "after set-default-sink, ▶ is heard as: $result"
echo "a new default sink: ▶ is heard on it, not on the old one"

stop_server
sleep 0.3
press_play
check_box before-play
play_again before-play

stop_server
sleep 8
start_server
found_again "the server back after 8 s"
result=$(heard long-gone test)
[[ $result == "test loud" ]] || fail "the server back after 8 s: ▶ is heard as: $result"
[[ -z $(windows_titled '^ERROR$') ]] || fail "the server back after 8 s: a box came up"
echo "the server back after 8 s: ▶ is heard"

window_says '^text: 0:20.000$'
xdotool windowfocus --sync "$excerpt"
xdotool key --clearmodifiers Escape
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
timeout 15 tail --pid="$app_pid" -f /dev/null || fail "the program did not end"
status=0
wait "$app_pid" || status=$?
app_pid=
((status == 0)) || fail "the program ended with status $status"
echo "the program ended normally; screenshots: $shots/sonvexa-sound-server-*.png"
