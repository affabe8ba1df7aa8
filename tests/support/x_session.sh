# Shared by the dialog's real-program tests under X (sourced): the test's
# own folder and its end, a virtual display, a window manager, the wait for
# the dialog's model list, and the keyboard's way through the excerpt
# window to a saved file and the program's end.

# The dialog's title as a pattern for windows_titled and wait_window.
dialog_title_pattern='^サウンドデータ変換ツール \(ソノリカソフト\)$'

# begin_x_test SCREENSHOT: makes the test's folder, $work, and sets up the
# test's end.  At exit the program (app_pid), the further processes in the
# array more_pids, the window manager (wm_pid) and Xvfb (xvfb_pid) are
# ended, then the test's own function end_of_test runs when it has one (to
# unmount, or to stop a sound server), and $work goes, unless
# SONVEXA_KEEP_WORK is set.  `fail MESSAGE` keeps a screenshot of the
# display in SCREENSHOT, says MESSAGE and the program's log ($work/app.log),
# and exits 1.
begin_x_test() {
  failure_screenshot=$1
  work=$(mktemp -d)
  app_pid= wm_pid= xvfb_pid=
  more_pids=()
  trap end_x_test EXIT
}

end_x_test() {
  local pid
  for pid in "$app_pid" "${more_pids[@]}" "$wm_pid" "$xvfb_pid"; do
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  if declare -F end_of_test >/dev/null; then end_of_test; fi
  [[ -n ${SONVEXA_KEEP_WORK:-} ]] || rm -rf "$work"
}

fail() {
  import -window root "$failure_screenshot" 2>/dev/null || true
  echo "FAIL: $*" >&2
  echo "program's log:" >&2
  cat "$work/app.log" >&2 2>/dev/null || true
  exit 1
}

# Starts Xvfb (1280 x 800 at 96 dpi) on a free display number, its log in
# FOLDER/xvfb.log; sets xvfb_pid and exports DISPLAY.  Status 1 when it does
# not come up within 10 s.
start_xvfb() {
  local folder=$1
  Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp 3>"$folder/display" \
    2>"$folder/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $folder/display ]] && break
    sleep 0.1
  done
  [[ -s $folder/display ]] || return 1
  export DISPLAY=":$(head -n1 "$folder/display")"
}

# Waits up to 30 s for the dialog's model list, which comes after the window
# shows.  The tests' builds know no real product-list host: the download
# fails and the built-in list fills the combo, as LOG (the program's
# standard error) says.  Status 1 when it does not.
wait_for_model_list() {
  for _ in $(seq 300); do
    grep -q 'the product list could not be downloaded' "$1" && return 0
    sleep 0.1
  done
  return 1
}

# The visible windows titled PATTERN (a regular expression), one a line.
# A window that closes while xdotool looks at it is an X error for xdotool;
# the next look no longer meets it, so errors count as "none yet".
windows_titled() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# Waits up to SECONDS for a visible window titled PATTERN other than NOT;
# prints its id.  Status 1 when none comes.
wait_window() {
  local pattern=$1 seconds=$2 not=${3:-none} id i
  for ((i = 0; i < seconds * 10; i++)); do
    id=$(windows_titled "$pattern" | grep -vx "$not" | head -n1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Starts openbox on the display, its log in FOLDER/openbox.log; sets wm_pid.
# Waits up to 10 s until it manages the screen, so that no window of the
# test maps before it.  Status 1 when it does not.
start_openbox() {
  local folder=$1
  openbox >"$folder/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# open_excerpt_window PROGRAM SONG: starts PROGRAM in Japanese on SONG, its
# log in $work/app.log, waits for the dialog and its model list, and opens
# the excerpt window by keyboard (the path edit, 参照, the model combo's
# first entry, then the button after the sound-kind radios); the window has
# the focus.  Sets app_pid, window and excerpt.
open_excerpt_window() {
  LANGUAGE=ja "$1" "$2" >"$work/app.log" 2>&1 &
  app_pid=$!
  window=$(wait_window "$dialog_title_pattern" 30) || fail "the dialog did not appear"
  wait_for_model_list "$work/app.log" || fail "the model list did not come"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Tab Tab Down Tab space
  excerpt=$(wait_window '^範囲と音量$' 20) || fail "no window \"範囲と音量\" appeared"
  xdotool windowfocus --sync "$excerpt"
}

# convert_into_proposed_folder [NAME]: in the dialog, whose focus is on the
# button that opened the excerpt window, 変換する (the next one), then the
# folder that the picker proposes, then OK on the summary box.  NAME begins
# the failures' messages.
convert_into_proposed_folder() {
  local name=${1:+$1: } picker summary
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Tab space
  picker=$(wait_window '^保存先フォルダーの選択$' 20) || fail "${name}no folder picker appeared"
  xdotool windowfocus --sync "$picker"
  sleep 0.5
  xdotool key --clearmodifiers Return
  summary=$(wait_window '^終了$' 30) || fail "${name}no summary box \"終了\" appeared"
  xdotool windowfocus --sync "$summary"
  xdotool key --clearmodifiers Return
}

# quit_program [NAME]: Escape on the dialog; the program must end within 15 s,
# with success.
quit_program() {
  local name=${1:+$1: }
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Escape
  timeout 15 tail --pid="$app_pid" -f /dev/null || fail "${name}the program did not end"
  wait "$app_pid" || fail "${name}the program ended with a failure"
  app_pid=
}
