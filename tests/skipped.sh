#!/bin/sh
# Names each test that the last ctest run in the build tree $1 skipped, with
# the reason its GTEST_SKIP gave (ctest itself shows only "Skipped").
# Always exits 0: it reports, the test run decides.
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; taking = 0; next }
  / Skipped$/ && name != "" { taking = 1; next }
  /^\[  SKIPPED \]/ { taking = 0; next }
  taking { reason = reason (reason == "" ? "" : " ") $0; next }
  /^Test Pass Reason:/ { pass_reason = 1; next }
  pass_reason && /Skip regular expression found/ {
    skipped[++count] = name ": " (reason == "" ? "(no reason given)" : reason)
  }
  { pass_reason = 0 }
  END {
    if (count == 0) exit
    print count " tests skipped, and why:"
    for (i = 1; i <= count; ++i) print "  " skipped[i]
  }
' "$log"
exit 0
