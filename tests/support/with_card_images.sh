#!/usr/bin/env bash
# Runs a command with two SD card images of one file system mounted through
# the FUSE drivers a Linux desktop may use for them (the kernel need not have
# vfat or exfat), in a mount namespace of the run's own:
#
#   SONVEXA_CARD            a freshly formatted card, read-write
#   SONVEXA_CARD_PROTECTED  a card whose write-protect switch is on: its image
#                           on a read-only loop device, mounted read-only as a
#                           desktop mounts such a card; it holds
#                           usersound/usersound.dat
#   SONVEXA_CARD_FS         "FAT32" or "exFAT"
#   SONVEXA_CARD_LYING      a card that does not keep what it is given: a
#                           FUSE pass-through over a folder of the run's own
#                           (tests/support/lying_card.py, direct_io) that
#                           changes byte SONVEXA_CARD_LYING_BYTE of every
#                           file written
#   SONVEXA_CARD_FAITHFUL   the same pass-through without the fault
#                           (both unset without python3-fusepy)
#
#   FAT32  mkfs.vfat -F 32; fusefat -o rw+ (fusefat -o ro when protected)
#   exFAT  mkfs.exfat; exfat-fuse on a loop device
#
# Afterwards the cards are unmounted, the loop devices this run attached are
# detached, and fsck checks the read-write card's image: whatever the command
# wrote, or failed to write, must leave a sound file system.
#
# Usage: with_card_images.sh FAT32|exFAT COMMAND [ARG...]
# Exits with the command's status; 77 (skipped, with the reason) where root,
# /dev/fuse, loop devices, a mount namespace or the tools are missing.
set -euo pipefail
fs=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }

case $fs in
  FAT32) tools=(mkfs.vfat fusefat fsck.vfat) ;;
  exFAT) tools=(mkfs.exfat mount.exfat-fuse fsck.exfat) ;;
  *) echo "unknown file system $fs" >&2; exit 2 ;;
esac
if [[ -z ${SONVEXA_IN_NAMESPACE:-} ]]; then
  ((EUID == 0)) || skip "mounting card images takes root"
  [[ -c /dev/fuse ]] || skip "no /dev/fuse"
  for tool in "${tools[@]}" losetup; do
    command -v "$tool" >/dev/null || skip "no $tool (Debian: dosfstools, fusefat, exfatprogs, exfat-fuse)"
  done
  unshare --mount true 2>/dev/null || skip "no mount namespace of our own"
  SONVEXA_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$fs" "$@"
fi

work=$(mktemp -d)
loops=()    # the loop devices this run attached
mounts=()   # mount point and fusefat's process id ("-" for exfat-fuse), in pairs
# Unmounts the cards and detaches this run's loop devices, waiting until the
# drivers have let go of the images.
unmount_all() {
  local i loop
  for ((i = ${#mounts[@]} - 2; i >= 0; i -= 2)); do
    # A card still in use (a process the command left) goes once it is not.
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
    if [[ ${mounts[i + 1]} != - ]]; then
      for _ in $(seq 100); do
        kill -0 "${mounts[i + 1]}" 2>/dev/null || break
        sleep 0.05
      done
      kill -0 "${mounts[i + 1]}" 2>/dev/null || wait "${mounts[i + 1]}" 2>/dev/null || true
    fi
  done
  mounts=()
  for loop in "${loops[@]}"; do
    # A device still open (exfat-fuse ending) goes when it is closed.
    losetup -d "$loop" 2>/dev/null || true
    for _ in $(seq 100); do
      losetup "$loop" >/dev/null 2>&1 || break
      sleep 0.05
    done
  done
  loops=()
}
cleanup() {
  unmount_all
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

# attach [-r] IMAGE: attaches the image to a free loop device (read-only
# with -r), named in $attached.
attached=
attach() {
  attached=$(losetup -f --show "$@") || fail "cannot attach a loop device to ${*: -1}"
  loops+=("$attached")
}

# mount_card SOURCE MOUNTPOINT [DRIVER OPTION...]: mounts the card and waits
# until it is there.  fusefat runs in the foreground as a child of this
# script, so that its end can be waited for; exfat-fuse goes into the
# background by itself once mounted.
mount_card() {
  local source=$1 mountpoint=$2
  shift 2
  mkdir -p "$mountpoint"
  case $fs in
    FAT32)
      fusefat -f "$@" "$source" "$mountpoint" >>"$work/driver.log" 2>&1 &
      mounts+=("$mountpoint" $!)
      ;;
    exFAT)
      mount.exfat-fuse "$@" "$source" "$mountpoint" >>"$work/driver.log" 2>&1 ||
        fail "exfat-fuse did not mount $source: $(cat "$work/driver.log")"
      mounts+=("$mountpoint" -)
      ;;
  esac
  for _ in $(seq 100); do
    mountpoint -q "$mountpoint" && return 0
    sleep 0.05
  done
  fail "the $fs driver did not mount $source: $(cat "$work/driver.log")"
}

# The Python that has fusepy (Debian's module "fusepy", upstream's "fuse"),
# if any: the shell's may be another than the system's.
fusepy_python=
for python in python3 /usr/bin/python3; do
  if "$python" -c 'import fusepy' 2>/dev/null || "$python" -c 'import fuse; fuse.Operations' 2>/dev/null; then
    fusepy_python=$python
    break
  fi
done

# mount_pass_through MOUNTPOINT [--change-byte OFFSET]: mounts a pass-through
# card over a fresh folder of the run's own, in the foreground as a child of
# this script.
mount_pass_through() {
  local mountpoint=$1
  shift
  mkdir -p "$mountpoint" "$mountpoint.folder"
  "$fusepy_python" "$here/lying_card.py" "$mountpoint.folder" "$mountpoint" "$@" \
    >>"$work/driver.log" 2>&1 &
  mounts+=("$mountpoint" $!)
  for _ in $(seq 100); do
    mountpoint -q "$mountpoint" && return 0
    sleep 0.05
  done
  fail "lying_card.py did not mount $mountpoint: $(cat "$work/driver.log")"
}

# format IMAGE LABEL
format() {
  truncate -s 36M "$1"
  case $fs in
    FAT32) mkfs.vfat -F 32 -n "$2" "$1" >/dev/null 2>&1 || fail "mkfs.vfat failed" ;;
    exFAT) mkfs.exfat -L "$2" "$1" >/dev/null || fail "mkfs.exfat failed" ;;
  esac
}

# mount_read_write IMAGE MOUNTPOINT
mount_read_write() {
  case $fs in
    FAT32) mount_card "$1" "$2" -o rw+ ;;
    exFAT) attach "$1" && mount_card "$attached" "$2" ;;
  esac
}

# The protected card gets its content first, then its switch.
format "$work/protected.img" PROTECTED
mount_read_write "$work/protected.img" "$work/protected"
mkdir "$work/protected/usersound"
printf 'the user sound on a write-protected card\n' >"$work/protected/usersound/usersound.dat"
unmount_all
attach -r "$work/protected.img"
case $fs in
  FAT32) mount_card "$attached" "$work/protected" -o ro ;;
  exFAT) mount_card "$attached" "$work/protected" ;;
esac
touch "$work/protected/probe" 2>/dev/null && fail "the protected card takes writes"

format "$work/card.img" SDCARD
mount_read_write "$work/card.img" "$work/card"

lying_byte=1000
if [[ -n $fusepy_python ]]; then
  mount_pass_through "$work/lying" --change-byte "$lying_byte"
  mount_pass_through "$work/faithful"
  export SONVEXA_CARD_LYING=$work/lying SONVEXA_CARD_LYING_BYTE=$lying_byte
  export SONVEXA_CARD_FAITHFUL=$work/faithful
fi

set +e
SONVEXA_CARD=$work/card SONVEXA_CARD_PROTECTED=$work/protected SONVEXA_CARD_FS=$fs \
  timeout 240 "$@"
status=$?
set -e

unmount_all
case $fs in
  FAT32) check=(fsck.vfat -n "$work/card.img") ;;
  exFAT) check=(fsck.exfat -n "$work/card.img") ;;
esac
"${check[@]}" >"$work/fsck.log" 2>&1 || fail "${check[*]} finds faults: $(cat "$work/fsck.log")"
exit "$status"
