#!/usr/bin/env bash
# Checks a Debian package of the program as a user would meet it: its
# contents, the unpacked program's first run in a scratch directory (answer
# 10: the files hold the first 10 primes), its manual page rendered without a
# warning, and lintian without an error.
# Usage: check_deb.sh PACKAGE.deb [EMULATOR WORDS...]
set -euo pipefail
deb=$(realpath "$1")
shift
echo "== Package $(basename "$deb")"
dpkg-deb -c "$deb"
listing=$(dpkg-deb -c "$deb" | awk '{ print $1 " " $6 }')
for expected in "-rwxr-xr-x ./usr/bin/zorvek" "-rw-r--r-- ./usr/share/man/man1/zorvek.1.gz" \
  "-rw-r--r-- ./usr/share/doc/zorvek/copyright" \
  "-rw-r--r-- ./usr/share/doc/zorvek/changelog.Debian.gz"; do
  grep -qxF -- "$expected" <<<"$listing" || { echo "missing from the package: $expected"; exit 1; }
done
[ "$(grep -c '^-' <<<"$listing")" = 4 ] || { echo "the package holds more than its four files"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/unpacked"
mkdir "$work/scratch"
(cd "$work/scratch" && echo 10 | "$@" "$work/unpacked/usr/bin/zorvek" >output)
grep -q "Von 4 bis 10" "$work/scratch/output"
[ "$(cat "$work/scratch/primzahlen.dat")" = "$(printf '%s\n' 2 3 5 7 11 13 17 19 23 29)" ]
[ "$(cat "$work/scratch/config.dat")" = "$(printf '10\n4000000')" ]
echo "unpacked program: first run to 10 primes as expected"

warnings=$(MANWIDTH=80 man --warnings -l "$work/unpacked/usr/share/man/man1/zorvek.1.gz" 2>&1 \
  >/dev/null)
[ -z "$warnings" ] || { echo "the manual page renders with warnings: $warnings"; exit 1; }
echo "manual page: rendered without warnings"

lintian --fail-on error "$deb"
echo "lintian: no errors"
