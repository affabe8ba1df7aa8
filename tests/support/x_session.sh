# Shared by the dialog's real-program tests under X (sourced): a virtual
# display, and the wait for the dialog's model list.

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
