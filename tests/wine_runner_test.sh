#!/bin/sh
# When the Wine runner (cmake/run-on-wine.sh) starts a program once more:
# only when Wine failed before the program ran, never when the program wrote
# anything. A fake Wine plays hand-made runs: its loader does, call by call,
# what each case's files call-1, call-2 say.
# Usage: wine_runner_test.sh RUN_ON_WINE
set -u
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/wine"
cat >"$work/wine/wine64" <<'EOF'
#!/bin/sh
# As Wine, it needs the prefix's folder; the session's start succeeds; every
# other call counts and plays its part.
[ -d "$WINEPREFIX" ] || { echo "wine: chdir to $WINEPREFIX : No such file or directory" >&2; exit 1; }
[ "$1" = wineboot ] && exit 0
calls=$(($(cat "$FAKE_CASE/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$FAKE_CASE/calls"
. "$FAKE_CASE/call-$calls"
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/wine/wineserver"
chmod +x "$work/wine/wine64" "$work/wine/wineserver"
# In a folder not made yet: the runner makes it.
export WINELOADER="$work/wine/wine64" ZORVEK_WINEPREFIX="$work/folders/prefix"
unset ZORVEK_WINE_RETRY_LOG
failed=0

# play CASE CALL-1 [CALL-2]: the case's parts; its input is the file
# CASE/input if there is one.
play() {
  FAKE_CASE=$work/$1
  export FAKE_CASE
  mkdir "$FAKE_CASE"
  printf '%s\n' "$2" >"$FAKE_CASE/call-1"
  printf '%s\n' "${3:-exit 99}" >"$FAKE_CASE/call-2"
  [ -f "$FAKE_CASE/input" ] || : >"$FAKE_CASE/input"
}

# expect CASE CALLS STATUS STDOUT STDERR: runs the runner on the case and
# checks how often the loader was called, the status and both streams
# (printf formats).
expect() {
  case_dir=$work/$1
  "$runner" program.exe --argument <"$case_dir/input" >"$case_dir/stdout" 2>"$case_dir/stderr"
  status=$?
  printf "$4" >"$case_dir/stdout.expected"
  printf "$5" >"$case_dir/stderr.expected"
  calls=$(cat "$case_dir/calls" 2>/dev/null || echo 0)
  problem=""
  [ "$calls" = "$2" ] || problem="$problem; $calls calls, not $2"
  [ "$status" = "$3" ] || problem="$problem; status $status, not $3"
  cmp -s "$case_dir/stdout" "$case_dir/stdout.expected" ||
    problem="$problem; standard output: $(od -c "$case_dir/stdout" | head -n 3)"
  cmp -s "$case_dir/stderr" "$case_dir/stderr.expected" ||
    problem="$problem; standard error: $(cat "$case_dir/stderr")"
  if [ -n "$problem" ]; then
    echo "FAILED $1${problem}"
    failed=1
  else
    echo "ok $1"
  fi
}

# Wine failed before the program ran: once more, the failed run's lines in
# the log, the second run's output as if it were the only one.
ZORVEK_WINE_RETRY_LOG=$work/retries
export ZORVEK_WINE_RETRY_LOG
play lost-line-then-runs "echo 'wine client error:1c: write: Bad file descriptor' >&2; exit 1" \
  "cat; echo 'its own line' >&2; exit 0"
printf '10\r\n' >"$work/lost-line-then-runs/input"
expect lost-line-then-runs 2 0 '10\r\n' 'its own line\n'
if [ "$(wc -l 2>/dev/null <"$work/retries")" = 1 ] &&
  grep -q '^run-on-wine.sh: Wine failed before program.exe --argument ran (wine client error:1c: write: Bad file descriptor), status 1; started once more$' "$work/retries"; then
  echo "ok the retry named in ZORVEK_WINE_RETRY_LOG"
else
  echo "FAILED the retry named in ZORVEK_WINE_RETRY_LOG: $(cat "$work/retries" 2>/dev/null)"
  failed=1
fi
unset ZORVEK_WINE_RETRY_LOG

play loader-gave-up "echo 'wine: could not load kernel32.dll, status c0000135' >&2; exit 53" \
  "printf 'Running main() from gtest_main.cc\r\n'; exit 0"
expect loader-gave-up 2 0 'Running main() from gtest_main.cc\r\n' \
  'run-on-wine.sh: Wine failed before program.exe --argument ran (wine: could not load kernel32.dll, status c0000135), status 53; started once more\n'

# Once more only: a second failure of Wine stands.
play wine-fails-twice "echo 'wine client error:1c: write: Bad file descriptor' >&2; exit 1" \
  "echo 'wine client error:2c: read: Connection reset by peer' >&2; exit 1"
expect wine-fails-twice 2 1 '' \
  'run-on-wine.sh: Wine failed before program.exe --argument ran (wine client error:1c: write: Bad file descriptor), status 1; started once more\nwine client error:2c: read: Connection reset by peer\n'

# The program ran its own code: never again, whatever Wine says after.
play ran-then-lost-line "echo 'Running main() from gtest_main.cc'; echo 'wine client error:2c: read: Connection reset by peer' >&2; exit 1"
expect ran-then-lost-line 1 1 'Running main() from gtest_main.cc\n' \
  'wine client error:2c: read: Connection reset by peer\n'

play own-error-only "echo 'Fehler: config.dat kann nicht geschrieben werden' >&2; exit 1"
expect own-error-only 1 1 '' 'Fehler: config.dat kann nicht geschrieben werden\n'

play crash-before-output "echo 'wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234 (thread 0024), starting debugger...' >&2; exit 5"
expect crash-before-output 1 5 '' \
  'wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234 (thread 0024), starting debugger...\n'

play unimplemented-call "echo 'wine: Call from 00006FFFFFF8A2B4 to unimplemented function KERNEL32.dll.Foo, aborting' >&2; exit 1"
expect unimplemented-call 1 1 '' \
  'wine: Call from 00006FFFFFF8A2B4 to unimplemented function KERNEL32.dll.Foo, aborting\n'

# Nothing says that Wine failed: a silent failure, or a line not Wine's.
play silent-failure "exit 3"
expect silent-failure 1 3 '' ''

play wine-and-another-line "echo 'wine: failed to start L\"program.exe\"' >&2; echo 'abort' >&2; exit 1"
expect wine-and-another-line 1 1 '' 'wine: failed to start L"program.exe"\nabort\n'

# A run that succeeds passes its bytes and its input through untouched.
play passes-through "cat; printf 'e\\r\\n' >&2; exit 0"
printf '\000\r\n\032\303\234bung' >"$work/passes-through/input"
expect passes-through 1 0 '\000\r\n\032\303\234bung' 'e\r\n'

exit "$failed"
