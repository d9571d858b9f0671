#!/bin/bash
# callgrind_fixed.sh [PLUGIN] [OUTDIR] [FUNCTION...]: the engine's fixed cost with notes sounding, in
# instructions per second of steady running. Plays the cmp and the start-up patch through the peer
# bench's CLAP host under callgrind with 1 and 16 voices (host block 64), each for 1 s and for 2 s
# after the 0.25 s warm-up, and fits the process calls' inclusive count of the second added second
# as fixed + voices x slope, as the peer bench fits its times. The difference of the two lengths
# leaves out what happens once: the instance's set-up, the warm-up's first blocks delivering the
# state's events, the notes' start. Each FUNCTION named (a callgrind_annotate pattern) prints its
# inclusive count per steady second in the 1-voice run. Run from the project root after the
# plug-in is built; needs valgrind and the peer bench (../shared/peer-bench).
set -eu
plugin=${1:-build/Quenta3.clap}
out=${2:-$(mktemp -d)}
shift $(($# < 2 ? $# : 2))
. "$(dirname "$0")/callgrind_setup.sh"
run() { # patch, voices, seconds
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.$2.$3s.cg" "$out/clapbench" --plugin "$plugin" \
        --state "$out/$1.state" --voices "$2" --seconds "$3" --reps 1 --passes 1 --block 64 >/dev/null 2>&1
}
inclusive() { # profile, pattern
    callgrind_annotate --inclusive=yes "$1" | grep -m1 -F "$2" | awk '{gsub(",", "", $1); print $1}'
}
steady() { # patch, voices, pattern: the count of the second second
    local one two
    one=$(inclusive "$out/$1.$2.1s.cg" "$3")
    two=$(inclusive "$out/$1.$2.2s.cg" "$3")
    echo $((${two:-0} - ${one:-0}))
}
for patch in startup16 cmp; do
    for voices in 1 16; do
        run $patch $voices 1 &
        run $patch $voices 2 &
    done
    wait
    one=$(steady $patch 1 clapProcess)
    sixteen=$(steady $patch 16 clapProcess)
    echo "$patch: fixed $(((16 * one - sixteen) / 15)) per s (process per s 1 voice $one, 16 voices $sixteen)"
    for f in "$@"; do
        echo "  $f: $(steady $patch 1 "$f") per s"
    done
done
echo "profiles in $out"
