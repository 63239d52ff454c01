#!/usr/bin/env bash
# Runs a test program with its temporary files on a FUSE share (sharefs):
#   on_share.sh one|two SHAREFS PROGRAM [ARGS...]
# one: one workstation on a share without a client cache, every operation a
#      round trip of SHARE_US microseconds (default 50);
# two: two workstations, each a mount with its own cache; the program works
#      through the first, the processes it forks through the second.
# SHARE_ALIGN=N: the share takes O_DIRECT transfers only in whole blocks of N
# bytes (sharefs SHAREFS_ALIGN), as a passthrough server on a block disk.
# Exits 77 (a skip) with a message where FUSE cannot be used.
set -uo pipefail
mode=$1 sharefs=$2
shift 2
skip() { echo "SKIP: $*: the test needs FUSE (/dev/fuse, fusermount3)"; exit 77; }
[ -r /dev/fuse ] && [ -w /dev/fuse ] || skip "no usable /dev/fuse"
command -v fusermount3 >/dev/null || skip "no fusermount3"
[ -x "$sharefs" ] || skip "no sharefs"
root=$(mktemp -d /tmp/zn_onshare_XXXXXX) || exit 1
mkdir -p "$root/source" "$root/ws0" "$root/ws1"
mounted=()
cleanup() {
  for m in "${mounted[@]}"; do
    for _ in $(seq 50); do fusermount3 -u "$m" 2>/dev/null && continue 2; sleep 0.1; done
    fusermount3 -uz "$m"
  done
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 143' INT TERM
mountit() {  # mountpoint, then environment for sharefs
  local at=$1
  shift
  env SHAREFS_ALIGN="${SHARE_ALIGN:-0}" "$@" "$sharefs" "$root/source" "$at" || skip "sharefs could not mount $at"
  mounted+=("$at")
}
case $mode in
  one) mountit "$root/ws0" SHAREFS_DIRECT=1 SHAREFS_US="${SHARE_US:-50}" ;;
  two)
    mountit "$root/ws0" SHAREFS_ATTR=1
    mountit "$root/ws1" SHAREFS_ATTR=1
    export ZN_TEST_PEER="$root/ws0:$root/ws1"
    ;;
  *) echo "on_share.sh: mode one or two" >&2; exit 2 ;;
esac
TMPDIR="$root/ws0" "$@"
