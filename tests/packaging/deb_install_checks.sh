#!/usr/bin/env bash
# Run by deb_install_test.sh as root in its throwaway root: installs the
# package with apt-get; runs both programs from /usr/bin (the converter's
# output must equal the build tree's, the dialog must open in a virtual X
# server); finds the desktop entry, icons, metadata and manual pages where
# desktops and man look; removes the package and finds nothing of it left.
#
# Usage: deb_install_checks.sh PACKAGE.deb VERSION SHARE-DIR
# SHARE-DIR holds the fixtures, the build tree's conversions of them in
# reference/ (INPUT.dat, converted for the KIRU413P) and the dialog's tests.
set -euo pipefail
deb=$1
version=$2
share=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
export DEBIAN_FRONTEND=noninteractive
log=/tmp/install-test.log

# The package's files and folders; the folders that the system already has
# stay after the removal.
mapfile -t entries < <(dpkg-deb --contents "$deb" | awk '{print $6}' |
                       sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$')
declare -A existed
for entry in "${entries[@]}"; do
  if [[ -d $entry ]]; then
    existed[$entry]=1
  elif [[ -e $entry ]]; then
    fail "$entry is there before the package is installed"
  fi
done

step "apt-get install $deb"
apt-get install -y -q -o Dpkg::Use-Pty=0 "$deb" >"$log" 2>&1 || fail "apt-get install: $(cat "$log")"
[[ $(dpkg-query -W -f '${Status}' sonvexa) == "install ok installed" ]] || fail "not installed"
for program in sonvexa sonvexa-convert; do
  [[ $(command -v "$program") == "/usr/bin/$program" ]] || fail "$program is not /usr/bin/$program"
done

step "sonvexa-convert from /usr/bin, compared with the build tree's"
[[ $(sonvexa-convert --version) == "sonvexa-convert $version" ]] || fail "sonvexa-convert --version"
mkdir -p /tmp/converted
for reference in "$share"/reference/*.dat; do
  name=$(basename "$reference")
  sonvexa-convert -m KIRU413P "$share/${name%.dat}" "/tmp/converted/$name" >"$log" 2>&1 ||
    fail "sonvexa-convert ${name%.dat}: $(cat "$log")"
  cmp "$reference" "/tmp/converted/$name" || fail "${name%.dat}: the installed converter's output differs"
  echo "${name%.dat}: same as the build tree's"
done

step "sonvexa from /usr/bin"
bash "$share/app/sonvexa_startup_test.sh" /usr/bin/sonvexa "$version" /usr/bin/sonvexa-convert
bash "$share/app/sonvexa_x11_test.sh" /usr/bin/sonvexa /tmp/converted/dialog.png \
  "$share/s16_stereo_44100_ffmpeg.wav" "$share/cbr_44k_stereo.mp3"

step "desktop entry, icons, metadata and manual pages"
desktop_files=(/usr/share/applications/sonvexa.desktop /usr/share/icons/hicolor/scalable/apps/sonvexa.svg)
for size in 16 24 32 64 96 128 256; do
  desktop_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/sonvexa.png")
done
for file in "${desktop_files[@]}"; do
  [[ -f $file ]] || fail "no $file"
done
# Software centres read the metadata through the AppStream pool.
appstreamcli refresh-cache --force >"$log" 2>&1 || fail "appstreamcli refresh-cache: $(cat "$log")"
appstreamcli get org.example.sonvexa >"$log" 2>&1 || fail "AppStream does not know the program: $(cat "$log")"
for program in sonvexa sonvexa-convert; do
  [[ $(man -w "$program") == "/usr/share/man/man1/$program.1.gz" ]] || fail "man -w $program: $(man -w "$program")"
  whatis "$program" | grep -q "^$program (1) *- " || fail "whatis $program: $(whatis "$program" 2>&1)"
done
MANWIDTH=80 man sonvexa-convert 2>/dev/null | grep -q -- '--list-models' ||
  fail "man sonvexa-convert does not show the options"
echo "all where desktops and man look"

step "apt-get remove sonvexa"
apt-get remove -y -q -o Dpkg::Use-Pty=0 sonvexa >"$log" 2>&1 || fail "apt-get remove: $(cat "$log")"
status=$(dpkg-query -W -f '${db:Status-Status}' sonvexa 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || fail "dpkg still lists sonvexa as $status"
left=()
for entry in "${entries[@]}"; do
  if [[ -e $entry && -z ${existed[$entry]:-} ]]; then left+=("$entry"); fi
done
shopt -s nullglob
left+=(/var/lib/dpkg/info/sonvexa.*)
((${#left[@]} == 0)) || fail "left after the removal: ${left[*]}"
echo "nothing of the package is left"
