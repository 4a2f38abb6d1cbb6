#!/usr/bin/env bash
# Fuzzes the readers of both files, the line parsers and the answer with
# libFuzzer for a while, from seeds that start where the vector parser takes
# whole windows. Usage: fuzz.sh INPUT_FUZZ SECONDS
set -euo pipefail
fuzzer=$1
seconds=$2
corpus=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$corpus" "$log"' EXIT
# Ascending lines of each width for the parsers (after the selector 2, the
# previous value 0 and room 255), and the first primes for the import
# (selector 1, 48 counted, capacity 64), each with LF and CR LF line ends;
# and a blank list with nothing counted, which a first run replaces.
primes=$(seq 2 400 | factor | awk 'NF == 2 { print $2 }')
for ending in '' '\r'; do
  name=${ending:+crlf}
  for width in 2 3 4 5 6 7 8 9 10; do
    start=$((10 ** (width - 1)))
    { printf '\x02\x00\x00\x00\x00\xff'; seq "$start" 7 $((start + 7 * 59)) | sed "s/\$/$ending/"; } \
      >"$corpus/lines-$width$name"
  done
  { printf '\x01\x30\x10'; sed "s/\$/$ending/" <<<"$primes"; } >"$corpus/primes$name"
done
printf '\x01\x00\x3f \r\n' >"$corpus/blank"
if ! (cd "$corpus" && "$fuzzer" -max_total_time="$seconds" -max_len=4096 "$corpus" >"$log" 2>&1); then
  tail -n 60 "$log"
  exit 1
fi
tail -n 1 "$log"
