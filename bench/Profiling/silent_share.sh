#!/bin/bash
# silent_share.sh [PLUGIN] [ROUNDS] [CORES] [BLOCK] [EDITOR]: the plug-in's share of the host's
# audio thread with no note sounding. Each round runs a host for 48 s with fresh user folders, once
# with PLUGIN and once with the test sine plug-in, in turns, pinned to CORES; the audio thread's
# CPU time (its schedstat) from 33 s to 46 s gives each share, and their difference is printed per
# round. EDITOR open (the default): the host is `q3host gui` with the editor open (an X display is
# needed: run under xvfb-run -a); closed: bench/Profiling/paced/paced_host.cpp, which opens no
# editor (built here into build/paced_host). Run from the project root after build/tools/q3host
# and build/tests/TestSine.clap are built.
set -eu
plugin=${1:-build/Quenta3.clap}
rounds=${2:-3}
cores=${3:-1-2}
block=${4:-256}
editor=${5:-open}
sine=build/tests/TestSine.clap
paced=build/paced_host
if [ "$editor" = closed ] && [ ! "$paced" -nt bench/Profiling/paced/paced_host.cpp ]; then
    g++ -O2 -std=c++20 -I. bench/Profiling/paced/paced_host.cpp -o "$paced" -ldl -lpthread
fi
share() { # plugin: percent of a core on the audio thread from 33 s to 46 s
    local home pid tid a b
    home=$(mktemp -d)
    local command=(build/tools/q3host gui "$1" --seconds 48 --block "$block")
    if [ "$editor" = closed ]; then command=("$paced" "$1" 48 "$block"); fi
    XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache HB_LOG_QUIET=1 \
        taskset -c "$cores" "${command[@]}" >/dev/null 2>&1 &
    pid=$!
    sleep 33
    # the audio thread is the busiest but the main one over a second
    declare -A first
    for t in /proc/$pid/task/*; do first[${t##*/}]=$(cut -d' ' -f1 "$t/schedstat"); done
    sleep 1
    tid= best=-1
    for t in /proc/$pid/task/*; do
        id=${t##*/}
        [ "$id" = "$pid" ] && continue
        d=$(( $(cut -d' ' -f1 "$t/schedstat") - ${first[$id]:-0} ))
        [ "$d" -gt "$best" ] && best=$d tid=$id
    done
    a=$(cut -d' ' -f1 "/proc/$pid/task/$tid/schedstat")
    sleep 12
    b=$(cut -d' ' -f1 "/proc/$pid/task/$tid/schedstat")
    wait "$pid" || true
    rm -rf "$home"
    echo "scale=3; ($b - $a) / 12 / 10000000" | bc
}
for r in $(seq "$rounds"); do
    q=$(share "$plugin")
    s=$(share "$sine")
    echo "round $r: plug-in $q %, sine $s %, share $(echo "$q - $s" | bc) % (load $(cut -d' ' -f1 /proc/loadavg))"
done
