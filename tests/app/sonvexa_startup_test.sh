#!/usr/bin/env bash
# The dialog program before Qt starts: --version and --help answer without a
# display, and without any display it says so and ends with status 1 instead
# of Qt's abort().
#
# Usage: sonvexa_startup_test.sh PROGRAM VERSION CONVERTER
# CONVERTER is the converter command that the no-display message names.
set -euo pipefail
program=$1
version=$2
converter=$3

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
exit "$failed"
