#!/usr/bin/env bash
# Checks one line of the README's prerequisites as a newcomer meets it: on a
# bare Debian 12 (debootstrap's minbase, made once and kept in
# $ZORVEK_BARE_ROOT, default /var/tmp/zorvek-bare-debian-12), a copy of this
# checkout's committed files, exactly the packages the README names for the
# purpose, and then the README's command for it:
#   bash .ci/bare-debian.sh program   the first command (answering 10)
#   bash .ci/bare-debian.sh tests     the test command, every test
#   bash .ci/bare-debian.sh package   the Debian package built and installed
# As root; needs debootstrap (installed when missing) and Debian's mirror.
set -euo pipefail
cd "$(dirname "$0")/.."
purpose=${1:?"purpose: program, tests or package"}
[ "$(id -u)" = 0 ] || { echo "as root only (debootstrap, chroot)" >&2; exit 1; }
pristine=${ZORVEK_BARE_ROOT:-/var/tmp/zorvek-bare-debian-12}
mirror=${ZORVEK_DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The README's lines: "    <purpose>: <packages>" in its prerequisites.
packages=$(sed -n '/^## Voraussetzungen/,/^## /p' README.md | sed -n "s/^    $purpose: *//p")
[ -n "$packages" ] || { echo "the README names no packages for '$purpose'" >&2; exit 1; }
readme_command() { sed -n "/^$1/,/^    /p" README.md | sed -n 's/^    //p'; }
case $purpose in
  program) command="$(readme_command 'Programm bauen') <<<10" ;;
  tests) command=$(readme_command 'Alle Tests bauen') ;;
  package)
    # The package built, then installed, as the README's first two lines there say.
    mapfile -t lines < <(sed -n '/^## Installieren/,/^## /p' README.md | sed -n 's/^    //p' | head -2)
    command="${lines[0]} && ${lines[1]#sudo } && zorvek <<<10 && dpkg -L zorvek | grep man1/zorvek" ;;
  *) echo "purpose: program, tests or package" >&2; exit 1 ;;
esac

if [ ! -x "$pristine/bin/sh" ]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
  rm -rf "$pristine.new"
  debootstrap --variant=minbase bookworm "$pristine.new" "$mirror" >/dev/null
  mv "$pristine.new" "$pristine"
fi
root=$(mktemp -d /var/tmp/zorvek-bare.XXXXXX)
cleanup() {
  for mounted in dev/pts dev proc sys; do umount -l "$root/$mounted" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
cp -a "$pristine/." "$root/"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/root/zorvek"
git archive HEAD | tar -x -C "$root/root/zorvek"

echo "== bare Debian 12: $purpose: apt install $packages"
# shellcheck disable=SC2086 # the packages, split
chroot "$root" env DEBIAN_FRONTEND=noninteractive sh -c \
  "apt-get update -qq && apt-get install -y -qq $packages >/dev/null"
echo "== bare Debian 12: $purpose: $command"
chroot "$root" env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin TERM=dumb \
  bash -c "cd /root/zorvek && $command"
echo "== bare Debian 12: $purpose: passed"
