#!/usr/bin/env bash
# Prints again, at the end of a run, what each failed test printed: its
# failure lines (gtest's "Failure", the rule a seed broke) and the last
# lines of its output, so that a log cut to its end still says why.
# Usage: scripts/failed-output.sh [LastTest.log]   (default: the build's)
set -euo pipefail
log="${1:-build/Testing/Temporary/LastTest.log}"
[ -r "$log" ] || exit 0
awk '
  / Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); n = 0; keep = 0; next }
  /^Output:$/ { keep = 1; next }
  /^<end of output>$/ { keep = 0; next }
  keep && !/^-+$/ { lines[n++] = $0; next }
  /^Test Failed\./ {
    if (shown >= 5) { more++; next }
    shown++
    print "---- " name ": " $0
    # The lines that say what failed, then the output'"'"'s end.
    m = 0
    for (i = 0; i < n && m < 40; i++)
      if (lines[i] ~ /Failure|FAILED|failed|error:|rule|seed/) { print "  " lines[i]; m++ }
    print "  ... its last lines:"
    for (i = (n > 20 ? n - 20 : 0); i < n; i++) print "  " lines[i]
  }
  END { if (more) print "---- and " more " more failed tests: see " FILENAME }
' "$log"
