#!/usr/bin/env bash
# scripts/ensure-packages run by an ordinary user (nobody, through setpriv):
# with nothing missing it does nothing; with a package missing and sudo
# absent or refused, it names what is missing, and only that, and fails.
# Without a terminal (setsid) sudo cannot ask for a password, so it refuses.
#
# Usage: ensure_packages_test.sh ENSURE-PACKAGES
# Needs root to become nobody; skipped (status 77) otherwise.
set -euo pipefail
script=$1
if ((EUID != 0)); then
  echo "SKIP: needs root to run as another user"
  exit 77
fi
command -v sudo >/dev/null || { echo "FAIL: sudo is not installed (scripts/packages.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# A PATH without sudo: the tools the script needs, and nothing else.
mkdir "$work/no-sudo"
ln -s "$(command -v dpkg-query)" "$(command -v grep)" "$work/no-sudo/"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# check NAME PATH STATUS EXPECTED-STDERR PACKAGE...: one run as nobody, with
# no terminal; "*" in the expected text matches anything.
check() {
  local name=$1 path=$2 want_status=$3 want_err=$4
  shift 4
  local status=0
  setsid --wait setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i "PATH=$path" HOME=/nonexistent /bin/bash "$script" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  local err
  err=$(<"$work/err")
  [[ $status -eq $want_status ]] || fail "$name: status $status, not $want_status ($err)"
  # shellcheck disable=SC2053  # the expected text is a pattern
  [[ $err == $want_err ]] || fail "$name: standard error is \"$err\""
  [[ $err != *"needed:"*dpkg* && $err != *"needed:"*bash* ]] || fail "$name: names installed packages"
  echo "$name: done"
}

missing=sonvexa-test-no-such-package
newline=$'\n'
check "all installed" "$PATH" 0 "" dpkg bash
check "missing, sudo refused" "$PATH" 1 \
  "*sudo apt-get failed or was refused*needed: $missing$newline*" dpkg "$missing" bash
check "missing, no sudo" "$work/no-sudo" 1 \
  "*sudo is not available*needed: $missing$newline*" "$missing" dpkg
exit "$failed"
