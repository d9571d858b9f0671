#!/bin/bash
# callgrind_voices.sh [PLUGIN] [OUTDIR] [BLOCK] [BASE]: where one more voice's time goes, in
# instructions. Plays the cmp patch through the peer bench's CLAP host under callgrind, once with 16
# held voices and once with BASE (none by default; 8 gives the peer bench's marginal 8->16), host
# block 64 by default, 2 s after the 0.25 s warm-up, and prints per function the difference of the
# two runs divided by the added voices and 2 s: instructions per voice-second, first each
# function's own, then inclusive. EVENT=D1mr, D1mw, I1mr (or another cache event) counts that
# event instead, through callgrind's cache model with this machine's level 1 (32 KiB code,
# 48 KiB data) and its 1.25 MiB level 2 as the last level: a voice's time goes to its cache misses as much as
# to its instructions. Run from the project root after the plug-in is built; needs valgrind and
# the peer bench (../shared/peer-bench, or PEER_BENCH).
set -eu
plugin=${1:-build/Quenta3.clap}
out=${2:-$(mktemp -d)}
block=${3:-64}
base=${4:-0}
seconds=2
event=${EVENT:-Ir}
cache=()
[ "$event" = Ir ] || cache=(--cache-sim=yes --I1=32768,8,64 --D1=49152,12,64 --LL=1310720,20,64)
. "$(dirname "$0")/callgrind_setup.sh"
run() { # voices
    valgrind --tool=callgrind "${cache[@]}" --callgrind-out-file="$out/v$1.cg" --toggle-collect='*clapProcess*' \
        "$out/clapbench" --plugin "$plugin" --state "$out/cmp.state" --voices "$1" --seconds $seconds \
        --reps 1 --passes 1 --block "$block" >/dev/null 2>&1
}
run 16 &
run "$base" &
wait
listing() { # profile, inclusive (yes/no): instructions, then the function without its file and object
    callgrind_annotate --auto=no --threshold=100 --show="$event" --sort="$event" --inclusive="$2" "$1" 2>/dev/null |
        sed -nE 's/^ *([0-9,]+) \( *[0-9.]+%\) +(.*)$/\1\t\2/p' |
        sed -E 's/^([0-9,]+)\t[^:]*:/\1\t/; s/ \[[^]]*\]$//; s/,//g'
}
for inclusive in no yes; do
    listing "$out/v16.cg" $inclusive >"$out/v16.$inclusive.txt"
    listing "$out/v$base.cg" $inclusive >"$out/v$base.$inclusive.txt"
    unit=$([ "$event" = Ir ] && echo instructions || echo "$event")
    [ $inclusive = no ] && echo "== own $unit" || echo "== inclusive $unit"
    python3 - "$out/v16.$inclusive.txt" "$out/v$base.$inclusive.txt" "$seconds" $inclusive "$base" "$event" <<'EOF'
import sys
# own counts of one function split over files (inlined code) add up; inclusive ones repeat
merge = max if sys.argv[4] == "yes" else lambda a, b: a + b
def read(path):
    costs = {}
    for line in open(path):
        n, name = line.rstrip("\n").split("\t", 1)
        name = name.strip()
        if name == "PROGRAM TOTALS": name = "total"
        costs[name] = merge(costs.get(name, 0), int(n))
    return costs
voices, idle, seconds = read(sys.argv[1]), read(sys.argv[2]), float(sys.argv[3])
scale = 1.0 / ((16 - int(sys.argv[5])) * seconds)
rows = sorted(((voices.get(k, 0) - idle.get(k, 0)) * scale, k) for k in set(voices) | set(idle))
total = (voices.get("total", 0) - idle.get("total", 0)) * scale
unit = "instructions" if sys.argv[6] == "Ir" else sys.argv[6]
print(f"{unit} per voice-second: {total / 1e6:.2f} M")
for cost, name in reversed(rows):
    if name == "total" or cost < total * 0.005: continue
    print(f"{cost / 1e6:8.3f} M {100 * cost / total:5.1f} %  {name[:150]}")
EOF
done
echo "profiles in $out"
