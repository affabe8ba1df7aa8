#!/usr/bin/env bash
# Builds the Debian package from the build tree as `cpack -G DEB` does, into
# OUT-DIR, and checks what it holds without installing it: its name, its
# control fields (Depends from dpkg-shlibdeps, the Recommends), its files,
# the desktop entry and AppStream metadata under their validators, and the
# manual pages under man's warnings.  The package stays in OUT-DIR for the
# lintian and install tests.
#
# Usage: deb_package_test.sh BUILD-DIR OUT-DIR VERSION
set -euo pipefail
build=$1
out=$2
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$out/cpack.log")"
deb=$out/sonvexa_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb; cpack made: $(ls "$out")"
echo "package: $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == sonvexa && $(field Version) == "$version" ]] ||
  fail "control names $(field Package) $(field Version)"
# One library of each kind that the programs link, found by dpkg-shlibdeps.
depends=$(field Depends)
for library in libqt6widgets6 libpulse0 libavformat libswresample libsoxr0 libcurl4 libmount1 libc6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
recommends=$(field Recommends)
[[ $recommends == "fonts-noto-cjk | fonts-japanese-gothic, qt6-translations-l10n, qt6-wayland" ]] ||
  fail "Recommends is \"$recommends\""

files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
expected=(
  /usr/bin/sonvexa /usr/bin/sonvexa-convert
  /usr/share/applications/sonvexa.desktop
  /usr/share/icons/hicolor/scalable/apps/sonvexa.svg
  /usr/share/metainfo/org.example.sonvexa.metainfo.xml
  /usr/share/man/man1/sonvexa.1.gz /usr/share/man/man1/sonvexa-convert.1.gz
  /usr/share/doc/sonvexa/copyright /usr/share/doc/sonvexa/changelog.gz
)
for size in 16 24 32 64 96 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/sonvexa.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done
unexpected=$(grep -v -e '/$' -e '^/usr/bin/' -e '^/usr/share/' <<<"$files" || true)
[[ -z $unexpected ]] || fail "files outside /usr/bin and /usr/share: $unexpected"

tree=$out/tree
dpkg-deb --extract "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/sonvexa.desktop" ||
  fail "desktop-file-validate found the above"
appstreamcli validate --no-net --pedantic "$tree/usr/share/metainfo/org.example.sonvexa.metainfo.xml" ||
  fail "appstreamcli validate found the above"

# Each page names the program and its options; groff has nothing to say.
for program in sonvexa sonvexa-convert; do
  page=$tree/usr/share/man/man1/$program.1.gz
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$out/$program.man-warnings" | tr -s ' ')
  [[ ! -s $out/$program.man-warnings ]] || fail "$program.1: $(cat "$out/$program.man-warnings")"
  for word in "$program - " --version "SEE ALSO"; do
    [[ $text == *"$word"* ]] || fail "$program.1 lacks \"$word\""
  done
done
[[ $(zcat "$tree/usr/share/man/man1/sonvexa-convert.1.gz") == *list-models* ]] ||
  fail "sonvexa-convert.1 lacks --list-models"
echo "package contents, desktop entry, metadata and manual pages: ok"
