#!/usr/bin/env bash
# Power cuts under a real kernel: builds the program static, a small guest
# (Debian's cloud kernel, an initramfs with busybox and the program) and runs
# powercut/campaign.py, which cuts the guest's power on each file system at
# chosen moments and checks the disk on the host and in the next boot.
# As root, from anywhere. Usage: powercut/run.sh [CUTS-PER-MOUNT] [campaign.py options]
# Exit status: 0 no violation, 1 a violation or a failure, 77 skipped (not
# root, no emulator or no loop devices here; the reason is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cuts=${1:-3}
shift || true
cache=${ZORVEK_POWERCUT_CACHE:-${TMPDIR:-/tmp}/zorvek-powercut}
work=${ZORVEK_POWERCUT_WORK:-$root/build-powercut/trials}
export CCACHE_DIR="${CCACHE_DIR:-${TMPDIR:-/tmp}/zorvek-ccache}" CCACHE_BASEDIR=$root

if [ "$(id -u)" != 0 ]; then
  echo "skipped: not root, so the host can neither install the guest's packages nor mount a cut disk"
  exit 77
fi

# Debian's packages, installed where missing.
missing=()
command -v qemu-system-x86_64 >/dev/null || missing+=(qemu-system-x86)
dpkg-query -W -f '${Status}' busybox-static 2>/dev/null | grep -q 'ok installed' || missing+=(busybox-static)
command -v mkfs.xfs >/dev/null || missing+=(xfsprogs)
command -v mkfs.btrfs >/dev/null || missing+=(btrfs-progs)
command -v e2fsck >/dev/null || missing+=(e2fsprogs)
command -v ccache >/dev/null || missing+=(ccache)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    echo "apt-get could not install ${missing[*]}"
fi
if ! command -v qemu-system-x86_64 >/dev/null; then
  echo "skipped: no qemu-system-x86_64 (Debian: qemu-system-x86), so no guest can run here"
  exit 77
fi
if [ ! -e /dev/loop-control ] || ! losetup -f >/dev/null 2>&1; then
  echo "skipped: no free loop device, so the host cannot check a cut disk"
  exit 77
fi

# The program, static, plain and with the hooks that report each change.
cmake -S . -B build-powercut -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >build-powercut.log 2>&1 &&
  cmake --build build-powercut -j2 --target zorvek zorvek_faults >>build-powercut.log 2>&1 ||
  { cat build-powercut.log; exit 1; }
rm -f build-powercut.log
for program in build-powercut/zorvek build-powercut/zorvek_faults; do
  file "$program" | grep -q 'statically linked' || { echo "$program is not static: $(file "$program")"; exit 1; }
done

# The kernel: the package that linux-image-cloud-amd64 depends on, unpacked
# into the cache (not installed: no /boot, no hooks).
kernel_package() {
  apt-cache depends linux-image-cloud-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }'
}
package=$(kernel_package)
if [ -z "$package" ]; then
  apt-get update -qq
  package=$(kernel_package)
fi
[ -n "$package" ] || { echo "no package linux-image-cloud-amd64 in apt's lists"; exit 1; }
kernel_root=$cache/$package
if [ ! -d "$kernel_root/lib/modules" ]; then
  rm -rf "$kernel_root.part" && mkdir -p "$kernel_root.part"
  (cd "$kernel_root.part" && apt-get download -qq "$package" 2>&1 | grep -v "^W: Download is performed unsandboxed" || true)
  ls "$kernel_root.part"/*.deb >/dev/null 2>&1 || { echo "apt-get download $package failed"; exit 1; }
  dpkg-deb -x "$kernel_root.part"/*.deb "$kernel_root.part/root"
  mv "$kernel_root.part/root" "$kernel_root" && rm -rf "$kernel_root.part"
fi
version=$(ls "$kernel_root/lib/modules")
vmlinuz=$kernel_root/boot/vmlinuz-$version

# The initramfs: busybox and its applets, /init, both programs, and the
# modules for the disk and the file systems with those they need.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,dev,proc,sys,tmp,mnt}
cp /bin/busybox "$stage/bin/"
for applet in $(/bin/busybox --list); do
  [ "$applet" = busybox ] || ln -s busybox "$stage/bin/$applet"
done
cp powercut/init.sh "$stage/init"
chmod 755 "$stage/init"
cp build-powercut/zorvek build-powercut/zorvek_faults "$stage/bin/"
modules=$kernel_root/lib/modules/$version
if [ ! -f "$modules/modules.dep" ]; then
  /bin/busybox depmod -b "$kernel_root" "$version"
fi
for module in virtio_pci virtio_blk xfs btrfs; do
  for file in $(awk -v m="/$module.ko:" 'index($0, m) { sub(":", ""); print }' "$modules/modules.dep"); do
    mkdir -p "$stage/lib/modules/$version/$(dirname "$file")"
    cp "$modules/$file" "$stage/lib/modules/$version/$file"
  done
done
cp "$modules/modules.builtin" "$modules/modules.order" "$stage/lib/modules/$version/"
/bin/busybox depmod -b "$stage" "$version"
mkdir -p "$work"
(cd "$stage" && find . | /bin/busybox cpio -o -H newc 2>/dev/null) >"$work/initramfs.cpio"
echo "guest: $package, initramfs $(du -h "$work/initramfs.cpio" | cut -f1)"

# First the checks themselves: each must fail on a disk or a run made wrong.
python3 powercut/campaign.py --kernel "$vmlinuz" --initrd "$work/initramfs.cpio" --work "$work" --self-test
python3 powercut/campaign.py --kernel "$vmlinuz" --initrd "$work/initramfs.cpio" --work "$work" \
  --cuts "$cuts" "$@"
