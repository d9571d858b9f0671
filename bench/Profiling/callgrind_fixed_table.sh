#!/bin/bash
# callgrind_fixed_table.sh [PLUGIN] [OUTDIR] [ROWS]: the fixed cost with notes sounding, per function.
# Plays the cmp and the start-up patch as callgrind_fixed.sh does (1 and 16 voices, 1 s and 2 s after
# the 0.25 s warm-up, host block 64), counting only inside the process calls, and fits each function's
# count of the second added second (what happens once drops out) as fixed + voices x slope; prints the
# ROWS (default 40) largest fixed parts per patch, in million instructions per steady second, self and
# inclusive. Run from the project root after the plug-in
# is built; needs valgrind, python3 and the peer bench (../shared/peer-bench).
set -eu
plugin=${1:-build/Quenta3.clap}
out=${2:-$(mktemp -d)}
rows=${3:-40}
. "$(dirname "$0")/callgrind_setup.sh"
run() { # patch, voices, seconds
    valgrind --tool=callgrind --toggle-collect='clap::helpers::Plugin::clapProcess*' \
        --callgrind-out-file="$out/$1.$2.$3s.cg" "$out/clapbench" --plugin "$plugin" \
        --state "$out/$1.state" --voices "$2" --seconds "$3" --reps 1 --passes 1 --block 64 >/dev/null 2>&1
}
for patch in startup16 cmp; do
    for voices in 1 16; do
        run $patch $voices 1 &
        run $patch $voices 2 &
    done
    wait
    echo "$patch (M/s: fixed self, fixed inclusive, 1 voice inclusive)"
    python3 - "$out/$patch" "$rows" <<'PY'
import re, subprocess, sys
def counts(path, inclusive):
    text = subprocess.run(['callgrind_annotate', '--auto=no', '--inclusive=' + ('yes' if inclusive else 'no'),
                           '--threshold=100', path], capture_output=True, text=True).stdout
    found = {}
    for line in text.splitlines():
        m = re.match(r'\s*([\d,]+) \([^)]*\)\s+(?:[^:\[]*:)?(.*?) \[', line)
        if m and 'PROGRAM TOTALS' not in line:
            found[m.group(2)] = found.get(m.group(2), 0) + int(m.group(1).replace(',', ''))
    return found
base, rows = sys.argv[1], int(sys.argv[2])
fit = lambda one, sixteen: (16 * one - sixteen) / 15 / 1e6
def steady(voices, inclusive):  # the second second: the 2 s run less the 1 s run
    short, long = counts(f'{base}.{voices}.1s.cg', inclusive), counts(f'{base}.{voices}.2s.cg', inclusive)
    return {k: long.get(k, 0) - short.get(k, 0) for k in set(short) | set(long)}
tables = {}
for inclusive in (False, True):
    one, sixteen = steady(1, inclusive), steady(16, inclusive)
    tables[inclusive] = {k: (fit(one.get(k, 0), sixteen.get(k, 0)), one.get(k, 0) / 1e6)
                         for k in set(one) | set(sixteen)}
names = sorted(tables[False], key=lambda k: -tables[False][k][0])[:rows]
for k in names:
    inc = tables[True].get(k, (0.0, 0.0))
    print(f'{tables[False][k][0]:8.2f} {inc[0]:8.2f} {inc[1]:8.2f}  {k[:140]}')
PY
done
echo "profiles in $out"
