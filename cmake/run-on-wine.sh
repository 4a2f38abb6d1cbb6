#!/bin/sh
# Runs a program of the Windows build under Wine, in a Wine prefix of its own
# under the temporary folder (ZORVEK_WINEPREFIX to choose another).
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
export WINEPREFIX="${ZORVEK_WINEPREFIX:-${TMPDIR:-/tmp}/zorvek-wine}"
export WINEDEBUG=-all
session="$WINEPREFIX.session"
if flock -n "$session" true; then
  # The server needs the prefix's folder; Wine fills it on first use.
  mkdir -p "$WINEPREFIX"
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
  ) 9>"$WINEPREFIX.lock" || exit 1
fi
exec "$loader" "$@"
