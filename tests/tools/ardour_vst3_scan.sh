#!/usr/bin/env bash
# Runs the VST3 scanner that Debian's ardour runs on every bundle it finds, on BUNDLE, with a cache
# folder of its own. The scanner exits 0 even when loading fails: the test fails on any "[ERROR]"
# line and needs the line that reports the saved cache. Exit 77 (skipped) without the scanner.
set -u
bundle="$1"
if [ -n "${Q3_INSTRUMENTED_BUILD:-}" ]; then
  echo "skipped: the plug-in is built with a sanitizer, whose run-time library must be loaded first;"
  echo "the scanner program is not, so it cannot load the plug-in"
  exit 77
fi
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "no $scanner: skipped"; exit 77; }
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
output=$(XDG_CACHE_HOME="$cache" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f -v "$bundle" 2>&1)
status=$?
echo "$output"
[ $status -eq 0 ] || { echo "scanner exit status $status"; exit 1; }
if grep -q "\[ERROR\]" <<<"$output"; then echo "the scanner reported errors"; exit 1; fi
grep -q "Saved VST3 plugin cache" <<<"$output" || { echo "the scanner saved no cache"; exit 1; }
exit 0
