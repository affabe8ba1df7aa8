#!/usr/bin/env bash
# Runs PROGRAM with the options that help2man gives it, its usage lines in
# GNU's form: help2man reads further synopsis lines only when they start with
# "or:", and sonvexa-convert --help aligns them under the first instead.
#
# Usage (as help2man's program): "bash gnu_usage.sh PROGRAM" OPTION...
set -euo pipefail
program=$1
shift
"$program" "$@" | sed -E "s/^ {7}($(basename "$program") )/  or:  \\1/"
