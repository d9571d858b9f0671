#!/usr/bin/env bash
# A real host's plug-in scanner lists the plug-in: it reads "CLAP:<path>" lines on standard input
# and answers one line per plug-in, "CLAP|name|audio in:out|MIDI in:out|params in:out|...". The
# plug-in must come out as one line for Quenta3 with 0 audio inputs, 2 outputs, 1 MIDI input and
# its parameter count (as q3host reads it), and the scanner must exit with status 0.
# Usage: host_scan.sh SCANNER PLUGIN Q3HOST
set -u
scanner=$1 plugin=$2 q3host=$3
if [[ -n "${Q3_INSTRUMENTED_BUILD:-}" ]]; then
  echo "skipped: the plug-in is built with a sanitizer, whose run-time library must be loaded first;"
  echo "the scanner program is not, so it cannot load the plug-in"
  exit 77
fi
if [[ ! -x "$scanner" ]]; then
  echo "no plug-in scanner at '$scanner': scripts/deps.sh installs qtractor"
  exit 1
fi
params=$("$q3host" info "$plugin" 2>/dev/null | sed -n 's/^  parameters: //p')
lines=$(echo "CLAP:$plugin" | "$scanner" 2>/dev/null)
status=$?
echo "scanner status $status, answered:"
echo "$lines"
[[ $status -eq 0 ]] || { echo "FAIL: the scanner exited with status $status"; exit 1; }
ours=$(echo "$lines" | awk -F'|' '$1 == "CLAP" && $2 == "Quenta3"')
[[ $(echo "$ours" | grep -c .) -eq 1 ]] || { echo "FAIL: not exactly one line for Quenta3"; exit 1; }
IFS='|' read -r _ _ audio midi controls _ <<<"$ours"
[[ "$audio" == "0:2" ]] || { echo "FAIL: audio ports $audio, wanted 0:2"; exit 1; }
[[ "${midi%%:*}" == "1" ]] || { echo "FAIL: MIDI ports $midi, wanted one input"; exit 1; }
[[ -n "$params" && "${controls%%:*}" == "$params" ]] ||
  { echo "FAIL: parameters $controls, q3host reads ${params:-none}"; exit 1; }
echo "Quenta3: audio $audio, MIDI $midi, parameters $controls"
