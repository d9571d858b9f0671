#!/bin/bash
# callgrind_idle.sh [PLUGIN] [OUTDIR]: the engine's fixed cost with no notes, in instructions. Plays
# the cmp and the start-up patch (16 voices) through the peer bench's CLAP host under callgrind,
# host block 64, 3 s after the 0.25 s warm-up, and prints the process calls' inclusive count and
# the finished voice's modulators (renderVoiceModulators) of each. Run from the project root after
# the plug-in is built; needs valgrind and the peer bench (../shared/peer-bench).
set -eu
plugin=${1:-build/Quenta3.clap}
out=${2:-$(mktemp -d)}
. "$(dirname "$0")/callgrind_setup.sh"
run() { # patch, tag, extra callgrind options
    valgrind --tool=callgrind --callgrind-out-file="$out/$2.$1.cg" "${@:3}" "$out/clapbench" --plugin "$plugin" \
        --state "$out/$1.state" --voices 0 --seconds 3 --reps 1 --passes 1 --block 64 >/dev/null 2>&1
}
for patch in cmp startup16; do
    run $patch all &
    run $patch mod --toggle-collect='HB_AbstractBufferedVoiceCircuit::renderVoiceModulators*' &
done
wait
for patch in cmp startup16; do
    process=$(callgrind_annotate --inclusive=yes "$out/all.$patch.cg" | grep -m1 'clapProcess' | awk '{print $1}')
    modulators=$(callgrind_annotate "$out/mod.$patch.cg" | grep -m1 'PROGRAM TOTALS' | awk '{print $1}')
    echo "$patch: process $process, finished voice's modulators $modulators instructions"
done
echo "profiles in $out"
