#!/bin/sh
# Runs a program of the Windows build under Wine, in a Wine prefix of its own
# (made on first use, by one caller while the others wait) under the
# temporary folder, with a wineserver that stays between the runs so that
# each start is fast.
export WINEPREFIX="${ZORVEK_WINEPREFIX:-${TMPDIR:-/tmp}/zorvek-wine}"
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/.zorvek-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.zorvek-ready" ]; then
      wineboot --init >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.zorvek-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
wineserver -p >/dev/null 2>&1 || true
exec wine "$@"
