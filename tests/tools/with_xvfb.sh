#!/bin/sh
# Runs a test command on a virtual X display of its own. Xvfb picks a free display number itself
# (-displayfd: it takes the first number whose socket it can bind), so entries that start at once,
# and whatever else on the machine starts displays, never race for one; the server keeps running
# between clients instead of resetting when the last one leaves, and ends with the command.
# Exits 77, which ctest counts as skipped, when no virtual display and no DISPLAY can be had.
if command -v Xvfb >/dev/null 2>&1; then
  number=$(mktemp) || exit 1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number" 2>/dev/null &
  server=$!
  trap 'kill "$server" 2>/dev/null; exit 143' TERM INT HUP
  # a loaded machine may take a while to start the server
  waited=0
  while [ ! -s "$number" ] && kill -0 "$server" 2>/dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  display=$(cat "$number")
  rm -f "$number"
  if [ -n "$display" ]; then
    DISPLAY=":$display" "$@"
    status=$?
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    exit $status
  fi
  kill "$server" 2>/dev/null
  echo "with_xvfb: Xvfb did not start" >&2
fi
if [ -n "$DISPLAY" ]; then
  exec "$@"
fi
echo "with_xvfb: neither Xvfb nor a DISPLAY: the X11 tests are skipped" >&2
exit 77
