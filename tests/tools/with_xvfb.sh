#!/bin/sh
# Runs a test command on a virtual X display of its own (xvfb-run picks a free display number; the
# server keeps running between clients instead of resetting when the last one leaves);
# exits 77, which ctest counts as skipped, when no virtual display and no DISPLAY can be had.
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
fi
if [ -n "$DISPLAY" ]; then
  exec "$@"
fi
echo "with_xvfb: neither xvfb-run nor a DISPLAY: the X11 tests are skipped" >&2
exit 77
