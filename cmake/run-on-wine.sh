#!/bin/sh
# Runs a program of the Windows build under Wine, in a Wine prefix of its own
# (made on first use) under the temporary folder, with a wineserver that stays
# between the runs so that each start is fast.
export WINEPREFIX="${ZORVEK_WINEPREFIX:-${TMPDIR:-/tmp}/zorvek-wine}"
export WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
  wineboot --init >/dev/null 2>&1 || true
fi
wineserver -p >/dev/null 2>&1 || true
exec wine "$@"
