#!/bin/sh
# The Windows console: the banner's frame by its output code page, and the
# progress line of a long run. Run under Wine in a pseudo-terminal (script(1))
# so that zorvek.exe has a real console, after "chcp". Wine's console shows each byte it gets as the Latin-1
# character of that value, so the pseudo-terminal shows which bytes the
# program chose: the frame's UTF-8 bytes (E2 95 94 for the corner) on code
# page 65001, the single byte C9 on 437 and on 850.
# Usage: windows_console_test.sh ZORVEK_EXE WINE_RUNNER
set -eu
exe=$1
runner=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '2\r\n3\r\n5\r\n7\r\n' >primzahlen.dat
printf '4\r\n4000000' >config.dat
printf '0\r\n' >answer
windows_exe="Z:$(printf '%s' "$exe" | tr / '\\')"
for code_page in 65001 437 850; do
  timeout 120 script -qfec "$runner cmd /c \"chcp $code_page >nul & $windows_exe <answer\"" \
    /dev/null </dev/null >"screen-$code_page"
  # The screen without the terminal's control sequences, as the bytes Wine showed.
  python3 - "screen-$code_page" "$code_page" <<'PY'
import re, sys
screen = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", screen).encode("latin-1", "replace")
corner = b"\xe2\x95\x94" if sys.argv[2] == "65001" else b"\xc9"
if corner not in shown or b"ZORVEK-Primzahlengenerator" not in shown:
    sys.exit(f"code page {sys.argv[2]}: no frame corner {corner!r} in {shown[:200]!r}")
print(f"code page {sys.argv[2]}: frame corner {corner!r}")
PY
done

# A run of seconds on the console shows the progress line, redrawn in place,
# and ends with the summary; the files hold what it found.
printf '4000000\r\n' >long-answer
timeout 300 script -qfec "$runner cmd /c \"$windows_exe <long-answer\"" /dev/null </dev/null >screen-run
python3 - screen-run <<'PY'
import re, sys
screen = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
# Wine draws a blank as "erase, one column on": read it back as a blank.
shown = re.sub(r"\x1b\[K\x1b\[(\d+)C", lambda m: " " * int(m.group(1)), screen)
shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown)
drawn = re.findall(r"\r  (\d+) von 4000000 \((\d+) %\), zuletzt (\d+), ", shown)
if not drawn:
    sys.exit(f"no progress line in {shown[-600:]!r}")
if "Von 4 bis 4000000" not in shown:
    sys.exit(f"no summary in {shown[-600:]!r}")
print(f"progress line drawn {len(drawn)} times, last {drawn[-1]}")
PY
test "$(tr -d '\r' <config.dat)" = "$(printf '4000000\n4000000')"
test "$(wc -l <primzahlen.dat)" = 4000000
