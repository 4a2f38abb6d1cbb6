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
      flock -n "$session" wineserver -p600 </dev/null >/dev/null 2>&1 9>&-
      # The session's services start with the first program, here; a new
      # prefix is made first.
      if ! timeout 300 wineboot --init </dev/null >/dev/null 2>&1 9>&-; then
        echo "run-on-wine.sh: Wine did not start in $WINEPREFIX within 300 s" >&2
        exit 1
      fi
    fi
  ) 9>"$WINEPREFIX.lock" || exit 1
fi
exec wine "$@"
