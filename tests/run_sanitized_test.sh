#!/usr/bin/env bash
# Runs one test program of a sanitizer build. LeakSanitizer's own stop-the-world tracer now and
# then crashes at process exit ("Tracer caught signal 11"), after every test has passed and
# before any leak is looked at (more often in programs that start the media player's threads);
# such a run says nothing about the program, so it is run again, up to three times in all. Any
# other failure, a leak report included, counts as it is.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
    "$@" 2>&1 | tee "$log"
    code=${PIPESTATUS[0]}
    if [[ $code -eq 0 ]] || ! grep -q '^Totals: .* 0 failed' "$log" || ! grep -q '^Tracer caught signal' "$log" ||
        ! grep -q 'LeakSanitizer has encountered a fatal error' "$log" || [[ $attempt -eq 3 ]]; then
        exit "$code"
    fi
    echo "-- the leak checker crashed at exit; running the test again"
done
