#!/bin/sh
# The guest's first process: mounts the data disk as the kernel command line
# says, runs the program once per planned answer in the list's folder and
# tells the host on the serial console each run's start, the changes it
# reports, its notices, its exit status and the checksums of both files.
# Nothing here syncs between runs: only the program's own syncs make its
# files last until the host cuts the power. A boot the host lets end
# unmounts the disk and powers off.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp

say() { echo "zorvek-guest $*"; }

fs=ext4 options=defaults answers= writeback= neighbour=
for word in $(cat /proc/cmdline); do
  case $word in
    zorvek.fs=*) fs=${word#*=} ;;
    zorvek.options=*) options=${word#*=} ;;
    zorvek.answers=*) answers=${word#*=} ;;
    zorvek.writeback=*) writeback=${word#*=} ;;
    zorvek.neighbour=*) neighbour=${word#*=} ;;
  esac
done
# Dirty pages written back within centiseconds, as a busy system may: a cut
# then finds part of what a run appended on the disk, not nothing.
if [ -n "$writeback" ]; then
  echo "$writeback" >/proc/sys/vm/dirty_expire_centisecs
  echo "$writeback" >/proc/sys/vm/dirty_writeback_centisecs
fi

modprobe virtio_pci
modprobe virtio_blk
# ext4 is built into the kernel, XFS and btrfs are modules.
[ "$fs" = ext4 ] || modprobe "$fs"
# The disk appears once its driver has probed it.
tries=0
while [ ! -b /dev/vda ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
if ! mount -t "$fs" -o "$options" /dev/vda /mnt; then
  say mount-failed
  poweroff -f
fi
say mounted "$fs" "$options"
# The host made the list's folder before the first boot.
if ! cd /mnt/liste; then
  say no-folder
  poweroff -f
fi
# Another program on the same disk that syncs a file of its own now and
# then: each of its syncs commits the file system's journal, and with it
# whatever of the list was written back by then.
if [ -n "$neighbour" ]; then
  (
    turn=0
    while :; do
      turn=$((turn + 1))
      echo "$turn" >/mnt/nachbar
      sync /mnt/nachbar
      usleep $((neighbour * 1000))
    done
  ) &
  neighbour_pid=$!
fi

run=0
for answer in $(echo "$answers" | tr , ' '); do
  run=$((run + 1))
  echo "$answer" >/tmp/answer
  # The processes that run now: a scratch file named after one of them is
  # not the program's to remove.
  say pids $(ls /proc | grep -E '^[0-9]+$')
  say run "$run" begin "$answer"
  ZORVEK_FAULTS=report /bin/zorvek_faults </tmp/answer >/tmp/output 2>/dev/console &
  pid=$!
  say run "$run" pid "$pid"
  wait "$pid"
  status=$?
  say run "$run" exit "$status"
  grep -a '^Hinweis' /tmp/output | while read -r line; do say run "$run" notice "$line"; done
  list=$(md5sum primzahlen.dat 2>/dev/null | cut -d ' ' -f 1)
  count=$(md5sum config.dat 2>/dev/null | cut -d ' ' -f 1)
  say run "$run" sums "${list:-none}" "${count:-none}" "$(ls | tr '\n' ' ')"
done
cd /
if [ -n "$neighbour" ]; then
  kill "$neighbour_pid"
  wait "$neighbour_pid"
fi
umount /mnt && say unmounted
say done
poweroff -f
