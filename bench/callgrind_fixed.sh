#!/bin/bash
# callgrind_fixed.sh [PLUGIN] [OUTDIR] [FUNCTION...]: the engine's fixed cost with notes sounding, in
# instructions per second. Plays the cmp and the start-up patch through the peer bench's CLAP host
# under callgrind with 1 and 16 voices (1 s after the 0.25 s warm-up, host block 64) and fits the
# process calls' inclusive count as fixed + voices x slope, as the peer bench fits its times; each
# FUNCTION named (a callgrind_annotate pattern) prints its inclusive count in the 1-voice run. Counts
# per second are over the 1.25 s rendered. Run from the project root after the plug-in is built;
# needs valgrind and the peer bench (../shared/peer-bench).
set -eu
plugin=${1:-build/Quenta3.clap}
out=${2:-$(mktemp -d)}
shift $(($# < 2 ? $# : 2))
. "$(dirname "$0")/callgrind_setup.sh"
run() { # patch, voices
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.$2.cg" "$out/clapbench" --plugin "$plugin" \
        --state "$out/$1.state" --voices "$2" --seconds 1 --reps 1 --passes 1 --block 64 >/dev/null 2>&1
}
inclusive() { # profile, pattern
    callgrind_annotate --inclusive=yes "$1" | grep -m1 -F "$2" | awk '{gsub(",", "", $1); print $1}'
}
for patch in startup16 cmp; do
    run $patch 1 &
    run $patch 16 &
    wait
    one=$(inclusive "$out/$patch.1.cg" clapProcess)
    sixteen=$(inclusive "$out/$patch.16.cg" clapProcess)
    echo "$patch: fixed $(((16 * one - sixteen) / 15 * 4 / 5)) per s (process 1 voice $one, 16 voices $sixteen)"
    for f in "$@"; do
        count=$(inclusive "$out/$patch.1.cg" "$f")
        echo "  $f: $((${count:-0} * 4 / 5)) per s"
    done
done
echo "profiles in $out"
