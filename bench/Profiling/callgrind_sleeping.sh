#!/bin/bash
# callgrind_sleeping.sh [PLUGIN] [OUTDIR] [BLOCK] [PATCH]: instructions per host block while the
# engine sleeps through silence (no note, past the silence gate's 30 s of quiet). Plays PATCH
# (startup16, the default, or cmp) through the peer bench's CLAP host under callgrind for 34 s and
# for 38 s after the warm-up; the difference of the process calls' inclusive counts over the
# blocks of the 4 s between is printed. Run from the project root after the plug-in is built;
# needs valgrind and the peer bench (callgrind_setup.sh).
set -eu
plugin=${1:-build/Quenta3.clap}
out=${2:-$(mktemp -d)}
block=${3:-64}
patch=${4:-startup16}
. "$(dirname "$0")/callgrind_setup.sh"
run() { # seconds
    valgrind --tool=callgrind --callgrind-out-file="$out/sleep$1.$patch.$block.cg" "$out/clapbench" \
        --plugin "$plugin" --state "$out/$patch.state" --voices 0 --seconds "$1" --reps 1 --passes 1 \
        --block "$block" >/dev/null 2>&1
}
run 34 &
run 38 &
wait
count() { callgrind_annotate --inclusive=yes "$out/sleep$1.$patch.$block.cg" | grep -m1 'clapProcess' |
    awk '{gsub(",", "", $1); print $1}'; }
short=$(count 34)
long=$(count 38)
blocks=$((4 * 48000 / block))
echo "$patch, block $block: $(( (long - short) / blocks )) instructions per sleeping block" \
    "($short / $long over the 34 s / 38 s runs)"
echo "profiles in $out"
