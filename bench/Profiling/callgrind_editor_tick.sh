#!/bin/bash
# callgrind_editor_tick.sh [BENCH] [OUTDIR]: what one idle tick of the product editor costs, as the
# 60 Hz timer meets it on a shared machine (bench_vst3_editor's ColdIdleTick: the caches swept
# before each of its 200 ticks). Counts only inside the ticks, with a simulated 8 MiB last level,
# and prints per tick the instructions and the data lines read from memory (DLmr) and written back
# to it (DLmw), the code lines run on every tick (the simulated code cache keeps them between ticks,
# as a real one at the timer's pace would not), then the functions with the most data lines read. Run from
# the project root after `make build` and the benchmark (cmake --build build --target
# bench_vst3_editor); needs valgrind and Xvfb.
set -eu
bench=${1:-build/bench/bench_vst3_editor}
out=${2:-$(mktemp -d)}
ticks=200 # the benchmark's iterations
tests/tools/with_xvfb.sh valgrind --tool=callgrind --cache-sim=yes --LL=8388608,16,64 \
    --toggle-collect='*ProductEditor::idleTick*' --dump-instr=yes --callgrind-out-file="$out/tick.cg" \
    "$bench" --benchmark_filter=ColdIdleTick >/dev/null 2>"$out/valgrind.log"
callgrind_annotate --inclusive=yes "$out/tick.cg" >"$out/annotate.txt"
read -r -a events < <(grep -m1 '^events:' "$out/tick.cg" | cut -d' ' -f2-)
read -r -a totals < <(grep -m1 '^totals:' "$out/tick.cg" | cut -d' ' -f2-)
for i in "${!events[@]}"; do
    case ${events[$i]} in
    Ir | DLmr | DLmw) awk -v e="${events[$i]}" -v t="${totals[$i]}" -v n=$ticks \
        'BEGIN { printf "%s per tick: %.1f\n", e, t / n }' ;;
    esac
done
python3 "$(dirname "$0")/code_lines.py" "$out/tick.cg" $ticks >"$out/code_lines.txt"
head -1 "$out/code_lines.txt" # per function after it
callgrind_annotate --sort=DLmr "$out/tick.cg" | grep -A25 'file:function' | cut -c1-200
echo "profile in $out"
