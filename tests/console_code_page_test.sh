#!/bin/sh
# The banner's frame on a Windows console, by its output code page: run under
# Wine in a pseudo-terminal (script(1)) so that zorvek.exe has a real console,
# after "chcp". Wine's console shows each byte it gets as the Latin-1
# character of that value, so the pseudo-terminal shows which bytes the
# program chose: the frame's UTF-8 bytes (E2 95 94 for the corner) on code
# page 65001, the single byte C9 on 437 and on 850.
# Usage: console_code_page_test.sh ZORVEK_EXE WINE_RUNNER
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
