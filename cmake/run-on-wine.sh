#!/bin/sh
# Runs a program of the Windows build under Wine, in a Wine prefix of this
# user's and this checkout's own under the temporary folder
# (zorvek-wine-<user id>-<checksum of the checkout's path>), so that neither
# another user nor another checkout shares it; ZORVEK_WINEPREFIX chooses
# another.
#   run-on-wine.sh PROGRAM [ARGUMENTS...]
#   run-on-wine.sh --prefix   prints the prefix
#   run-on-wine.sh --stop     ends the prefix's session, its server and every
#                             program in it, and waits for them to end
#
# Wine's session, its server and background services (services.exe,
# explorer.exe, ...), outlives the program that starts it and keeps that
# program's standard error open: started from a test, it would hold CTest's
# output pipe open until it ends, and CTest would wait for it. So the session
# is started here, once, detached from every caller's output, and made (with
# the prefix, on first use) within a time limit, by one caller while the
# others wait. It stays ten minutes after the last program, so that each
# start is fast. The server holds a lock on "<prefix>.session" as long as it
# runs: the sign that the session is up.
#
# Programs, the session's first included, start with Wine's 64-bit loader.
# Debian's "wine" takes the 32-bit one whenever wine32 is installed, and that
# one starts a 64-bit program through its start.exe, which stays on the
# program's console: the program would not have the console to itself. A
# loader the caller set in WINELOADER is kept; else wine64 on the PATH, else
# Debian's, else "wine", where one loader starts both (newer Wine). The server
# is the one beside the loader, where there is one.
#
# Now and then Wine fails before the program runs: its client loses the line
# to the server ("wine client error:...") or the loader gives up ("wine:
# ..."), and the status is not 0. Such a run, and only such, is started once
# more: the program wrote nothing to standard output, and standard error
# holds nothing but Wine's own lines, none of them Wine's report of the
# program's own crash. A program that wrote anything has run its own code and
# is never started again. To see this, standard output passes through here
# as it comes, standard error once the run has ended; a run tried again is
# named in the file ZORVEK_WINE_RETRY_LOG, if set, else on standard error. On
# a terminal (a console test's pseudo-terminal) nothing is seen and nothing
# is tried again: the program keeps the terminal.
if [ -z "${WINELOADER:-}" ]; then
  for loader in "$(command -v wine64)" /usr/lib/wine/wine64; do
    if [ -x "$loader" ]; then
      # As Debian's wine does when it takes wine64.
      export WINELOADER="$loader"
      break
    fi
  done
fi
loader="${WINELOADER:-wine}"
server=wineserver
case $loader in
  */*) if [ -x "${loader%/*}/wineserver" ]; then server="${loader%/*}/wineserver"; fi ;;
esac
checkout=$(cd "$(dirname "$0")/.." && pwd -P)
WINEPREFIX="${ZORVEK_WINEPREFIX:-${TMPDIR:-/tmp}/zorvek-wine-$(id -u)-$(printf '%s' "$checkout" | cksum | cut -d ' ' -f 1)}"
export WINEPREFIX
export WINEDEBUG=-all
session="$WINEPREFIX.session"

case ${1:-} in
  --prefix)
    echo "$WINEPREFIX"
    exit 0
    ;;
  --stop)
    # A free lock: no server runs for this prefix.
    if [ ! -e "$session" ] || flock -n "$session" true; then exit 0; fi
    "$server" -k
    exec "$server" -w
    ;;
esac

start_session() {
  # The server needs the prefix's folder, and the locks lie beside it; Wine
  # fills it on first use.
  mkdir -p "$WINEPREFIX" || return 1
  if flock -n "$session" true; then
    (
      flock 9
      if flock -n "$session" true; then
        # The server daemon inherits the session's lock, and nothing of the
        # caller's, nor the lock of those waiting here.
        flock -n "$session" "$server" -p600 </dev/null >/dev/null 2>&1 9>&-
        # The session's services start with the first program, here; a new
        # prefix is made first.
        if ! timeout 300 "$loader" wineboot --init </dev/null >/dev/null 2>&1 9>&-; then
          echo "run-on-wine.sh: Wine did not start in $WINEPREFIX within 300 s" >&2
          exit 1
        fi
      fi
    ) 9>"$WINEPREFIX.lock" || return 1
  fi
}

if [ -t 1 ] || [ -t 2 ]; then
  start_session || exit 1
  exec "$loader" "$@"
fi

held=$(mktemp -d) || exit 1
trap 'rm -rf "$held"' EXIT
# Ended from outside: what the program wrote to standard error is not lost.
trap 'cat "$held/err" >&2 2>/dev/null; exit 143' TERM
trap 'cat "$held/err" >&2 2>/dev/null; exit 130' INT
trap 'cat "$held/err" >&2 2>/dev/null; exit 129' HUP

# run PROGRAM...: one run through pipes, as the caller's would be; its
# standard output copied to $held/out as it passes, its standard error held
# in $held/err; its status in $status.
run() {
  rm -f "$held/out" "$held/err" "$held/out.pipe" "$held/err.pipe"
  mkfifo "$held/out.pipe" "$held/err.pipe" || exit 1
  tee "$held/out" <"$held/out.pipe" &
  relay_out=$!
  cat <"$held/err.pipe" >"$held/err" &
  relay_err=$!
  "$loader" "$@" >"$held/out.pipe" 2>"$held/err.pipe"
  status=$?
  wait "$relay_out" "$relay_err"
}

# wine_failed_first: whether the run just ended is Wine's failure before the
# program ran, as above.
wine_failed_first() {
  [ "$status" != 0 ] && [ ! -s "$held/out" ] && [ -s "$held/err" ] || return 1
  if grep -v -e '^wine client error:' -e '^wine: ' "$held/err" | grep -q .; then return 1; fi
  # Crashes and calls to what Wine lacks are the program's own code running.
  ! grep -q -e '^wine: Un' -e '^wine: Call from' "$held/err"
}

start_session || exit 1
run "$@"
if wine_failed_first; then
  said="run-on-wine.sh: Wine failed before $* ran ($(head -n 1 "$held/err")), status $status; started once more"
  if [ -n "${ZORVEK_WINE_RETRY_LOG:-}" ]; then
    echo "$said" >>"$ZORVEK_WINE_RETRY_LOG"
  else
    echo "$said" >&2
  fi
  start_session || exit 1
  run "$@"
fi
cat "$held/err" >&2
exit "$status"
