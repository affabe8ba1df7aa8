#!/usr/bin/env bash
# The Debian package installed with apt-get, used, and removed again (the
# checks are deb_install_checks.sh).  The machine's own root is never written:
# everything happens in a private mount and process namespace, in a chroot on
# an overlay of / whose writable layer is a tmpfs.  When the test ends, in
# whatever way, the namespace ends and takes the overlay, the installed
# package and every process started here with it.
#
# Usage: deb_install_test.sh PACKAGE.deb BUILD-CONVERTER VERSION
# Needs root and mount namespaces; skipped (status 77) otherwise.
set -euo pipefail
deb=$1
build_converter=$2
version=$3
tests=$(cd "$(dirname "$0")/.." && pwd)
if ((EUID != 0)); then
  echo "SKIP: installing a package needs root"
  exit 77
fi
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "SKIP: no private mount namespace here (a container without CAP_SYS_ADMIN?)"
  exit 77
fi

# Next to the package, so that not even a killed run leaves anything elsewhere.
work=$(dirname "$deb")/install-test
rm -rf "$work"
mkdir "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Everything the checks use, with the build tree's conversions to compare with.
share=$work/share
mkdir -p "$share/reference"
cp "$deb" "$share/"
cp "$tests/packaging/deb_install_checks.sh" "$share/"
# The dialog's scripts find their shared X session beside them, as in the tree.
mkdir -p "$share/app" "$share/support"
cp "$tests/app/sonvexa_x11_test.sh" "$tests/app/sonvexa_startup_test.sh" "$share/app/"
cp "$tests/support/x_session.sh" "$share/support/"
# Both routes (WAV and MP3), resampled to the KIRU413P's 32 kHz.
cp "$tests/data/wav/s16_stereo_44100_ffmpeg.wav" "$tests/data/mp3/cbr_44k_stereo.mp3" "$share/"
for input in s16_stereo_44100_ffmpeg.wav cbr_44k_stereo.mp3; do
  "$build_converter" -m KIRU413P "$share/$input" "$share/reference/$input.dat" >"$work/log" 2>&1 ||
    fail "the build tree's converter failed on $input: $(cat "$work/log")"
done

mkdir "$work/layer"
# --kill-child: should unshare be killed (CTest kills the whole process tree
# on a time-out), the namespace's first process gets SIGKILL, and with it
# every process in the namespace.
unshare --mount --propagation private --pid --fork --kill-child bash -euo pipefail -c '
  work=$1 share=$2 package=$3 version=$4
  mount -t tmpfs -o mode=0755 sonvexa-install-test "$work/layer"
  mkdir "$work/layer/upper" "$work/layer/work" "$work/layer/root"
  root=$work/layer/root
  mount -t overlay overlay \
    -o "lowerdir=/,upperdir=$work/layer/upper,workdir=$work/layer/work" "$root"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=1777 tmp "$root/tmp"
  cp -r "$share" "$root/tmp/share"
  chmod -R a+rX "$root/tmp/share"
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash /tmp/share/deb_install_checks.sh "/tmp/share/$package" "$version" /tmp/share
' install-test "$work" "$share" "$(basename "$deb")" "$version"
