#!/usr/bin/env bash
# The dialog program's start:
# - before Qt starts: --version and --help answer without a display, and
#   without any display it says so and ends with status 1 instead of Qt's
#   abort();
# - with a display (Xvfb with openbox), while the product list's proxy
#   accepts connections and never answers: the window shows at once, with
#   an empty model list, and takes input; when the download gives up, the
#   built-in list fills it and the window is kept above the others, where it
#   was.  Closed while the download hangs, the window goes at once and the
#   program ends with status 0.  The program runs in a network namespace of
#   its own with one link up, so that it takes the machine for online
#   whatever the machine's own links are.
#
# Usage: sonvexa_startup_test.sh PROGRAM VERSION CONVERTER
# CONVERTER is the converter command that the no-display message names.
# Exits 77 (skipped) after the checks without a display when the program
# cannot be given a network namespace (that takes root) or a tool is missing.
set -euo pipefail
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
program=$1
version=$2
converter=$3

# The start with a display runs in a network namespace of its own (below).
if [[ -z ${SONVEXA_IN_NET_NAMESPACE:-} ]] && unshare --net true 2>/dev/null; then
  SONVEXA_IN_NET_NAMESPACE=1 exec unshare --net bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# check NAME STATUS EXPECTED-STDOUT EXPECTED-STDERR [VARIABLE=VALUE...] --
# ARGUMENT...: one run with no display of any kind but the variables given;
# "*" in an expected text matches anything.
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 4
  local variables=()
  while [[ $1 != -- ]]; do variables+=("$1"); shift; done
  shift
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${variables[@]}" "$program" "$@" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  local out err
  out=$(<"$work/out")
  err=$(<"$work/err")
  [[ $status -eq $want_status ]] || fail "$name: status $status, not $want_status ($err)"
  # shellcheck disable=SC2053  # the expected texts are patterns
  [[ $out == $want_out ]] || fail "$name: standard output is \"$out\""
  # shellcheck disable=SC2053
  [[ $err == $want_err ]] || fail "$name: standard error is \"$err\""
}

no_display="No display found (DISPLAY is not set): the dialog cannot open here.
Use the command-line converter instead: $converter --help"

check "--version" 0 "sonvexa $version" "" -- --version
check "--help" 0 "Usage: sonvexa *--version*Exit status:*" "" -- --help
check "-h after a Qt option" 0 "Usage: sonvexa *" "" -- -style fusion -h
check "no display" 1 "" "$no_display" --
check "empty DISPLAY and WAYLAND_DISPLAY" 1 "" "$no_display" DISPLAY= WAYLAND_DISPLAY= -- -style fusion
((failed == 0)) || exit 1

skip() { echo "SKIP: $*"; exit 77; }
for tool in Xvfb openbox xdotool xprop python3 ip; do
  command -v "$tool" >/dev/null || skip "no $tool for the start with a hanging proxy"
done
[[ -n ${SONVEXA_IN_NET_NAMESPACE:-} ]] || skip "no network namespace of our own"
# The link: a bridge without ports, which is up with a carrier (the dummy
# driver may be missing where bridges are not).
ip link set lo up
ip link add sonvexa0 type bridge
ip address add 192.0.2.1/24 dev sonvexa0
ip link set sonvexa0 up

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
die() { echo "FAIL: $*" >&2; echo "program's log:" >&2; cat "$work"/app*.log >&2 2>/dev/null || true; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A proxy that accepts every connection and never says a word.
python3 -c '
import socket, sys
server = socket.create_server(("127.0.0.1", 0))
print(server.getsockname()[1], flush=True)
held = []
while True:
    held.append(server.accept()[0])
' >"$work/proxy.port" &
pids+=($!)
for _ in $(seq 100); do
  [[ -s $work/proxy.port ]] && break
  sleep 0.1
done
[[ -s $work/proxy.port ]] || die "the silent proxy did not start"
export https_proxy=http://127.0.0.1:$(head -n1 "$work/proxy.port")

start_xvfb "$work" || die "Xvfb did not start: $(cat "$work/xvfb.log")"
pids+=("$xvfb_pid")
export XDG_RUNTIME_DIR=$work
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

title_pattern='^サウンドデータ変換ツール \(ソノリカソフト\)$'
gave_up='the product list could not be downloaded'
on_top() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }

# Starts the program with its output to LOG; sets app_pid, window (once it
# is on screen) and shown_ms (how long that took).
start_program() {
  local started
  started=$(now_ms)
  "$program" >"$1" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  window=$(wait_window "$title_pattern" 30) ||
    die "no window appeared"
  shown_ms=$(($(now_ms) - started))
}

start_program "$work/app.log"
echo "window $window after $shown_ms ms, the download hanging"
((shown_ms < 2000)) || die "the window took $shown_ms ms to show"
if grep -q "$gave_up" "$work/app.log"; then die "the download gave up before the test could look"; fi
if on_top "$window"; then die "the window is on top while the list is still coming"; fi
geometry=$(xdotool getwindowgeometry "$window")

# The window takes input meanwhile: 参照 (Tab from the path edit) opens the
# file picker, and Escape closes it.
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers Tab space
picker=$(wait_window '^変換する音楽ファイルを選択してください$' 10) || die "参照 opened no picker while the download hung"
xdotool windowactivate --sync "$picker"
xdotool key --clearmodifiers Escape
for _ in $(seq 50); do
  [[ -n $(windows_titled '^変換する音楽ファイルを選択してください$') ]] || break
  sleep 0.1
done
if grep -q "$gave_up" "$work/app.log"; then die "the download gave up before the picker closed"; fi

for _ in $(seq 600); do
  grep -q "$gave_up" "$work/app.log" && break
  sleep 0.1
done
grep -q "$gave_up" "$work/app.log" || die "the download did not give up within a minute"
echo "the download gave up: $(grep "$gave_up" "$work/app.log")"
for _ in $(seq 50); do
  on_top "$window" && break
  sleep 0.1
done
on_top "$window" || die "with the built-in list, the window is not kept on top"
windows_titled "$title_pattern" | grep -qx "$window" || die "the window went"
[[ $(xdotool getwindowgeometry "$window") == "$geometry" ]] ||
  die "the window moved or changed its size: $(xdotool getwindowgeometry "$window")"
echo "kept on top, where it was"
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers Escape
status=0
timeout 15 tail --pid="$app_pid" -f /dev/null || die "the program did not end after Escape"
wait "$app_pid" || status=$?
((status == 0)) || die "the program ended with status $status"

# Closed while the download hangs: the window goes at once; the program
# ends when the download gives up, with status 0.
start_program "$work/app-closed.log"
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers Escape
for _ in $(seq 10); do
  [[ -n $(windows_titled "$title_pattern") ]] || break
  sleep 0.1
done
if [[ -n $(windows_titled "$title_pattern") ]]; then
  die "Escape left the window on screen"
fi
status=0
timeout 60 tail --pid="$app_pid" -f /dev/null || die "the program did not end after the download gave up"
wait "$app_pid" || status=$?
((status == 0)) || die "closed during the download, the program ended with status $status"
echo "closed during the download: the window went at once, the program ended with status 0"
