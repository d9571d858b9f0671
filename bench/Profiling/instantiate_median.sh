#!/bin/sh
# Instantiation through the plug-in file, as quotable figures: PROCESSES fresh processes of
# bench/instantiate/InstantiateProbe.cpp, each making INSTANCES instances (create, init and activate
# at 48 kHz) one after the other. Prints the median and the minimum of the CPU (ms), the minor page
# faults and the resident memory growth (MB) for the first instance of a process and for the
# further ones, and the library load and entry.
#
# Usage, from the project root: sh bench/Profiling/instantiate_median.sh [PLUGIN.clap] [PROCESSES] [INSTANCES]
# (defaults build/Quenta3.clap 15 3). The user domain is a temporary folder that one untimed
# process fills first, so the measured ones find the preference and start-up files that a used
# installation has. CALLGRIND=OUT runs one process under callgrind instead, output in OUT, counting
# only create, init and activate (callgrind_annotate OUT/callgrind.out.*; with INSTANCES 1 and 3
# the further instances' share is the difference halved).
set -e
plugin=${1:-build/Quenta3.clap}
processes=${2:-15}
instances=${3:-3}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
probe="$root/InstantiateProbe"
g++ -O2 -g -std=c++20 -I. bench/instantiate/InstantiateProbe.cpp -o "$probe" -ldl
export HB_LOG_QUIET=1 HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
    XDG_CACHE_HOME="$root/cache" XDG_DATA_DIRS="$root/machine"
"$probe" "$plugin" 1 >/dev/null
if [ -n "$CALLGRIND" ]; then
    mkdir -p "$CALLGRIND"
    valgrind --tool=callgrind --callgrind-out-file="$CALLGRIND/callgrind.out.%p" --collect-atstart=no \
        --toggle-collect='*createPlugin*' --toggle-collect='clap::helpers::Plugin::clapInit*' \
        --toggle-collect='clap::helpers::Plugin::clapActivate*' "$probe" "$plugin" "$instances"
    exit 0
fi
i=0
while [ "$i" -lt "$processes" ]; do
    "$probe" "$plugin" "$instances" >>"$root/figures"
    i=$((i + 1))
done
# rows: index cpu_ms faults rss_after_MB; the memory growth of an instance is its RSS after minus
# the row before's
awk '
    { rss_growth = $1 == -1 ? $4 : $4 - previous; previous = $4 }
    $1 == -1 { kind = "load+entry" }
    $1 == 0 { kind = "first" }
    $1 > 0 { kind = "further" }
    { n[kind]++; cpu[kind, n[kind]] = $2; faults[kind, n[kind]] = $3; mb[kind, n[kind]] = rss_growth }
    function sorted_median(a, kind, count,    i, j, v, t) {
        for (i = 1; i <= count; i++) v[i] = a[kind, i]
        for (i = 2; i <= count; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
        lowest = v[1]
        return count % 2 ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
    }
    END {
        printf "%-11s %5s %19s %17s %17s\n", "", "count", "cpu ms median/min", "faults median/min", "MB median/min"
        split("load+entry first further", kinds, " ")
        for (k = 1; k <= 3; k++) {
            kind = kinds[k]; count = n[kind]
            if (!count) continue
            c = sorted_median(cpu, kind, count); cl = lowest
            f = sorted_median(faults, kind, count); fl = lowest
            m = sorted_median(mb, kind, count); ml = lowest
            printf "%-11s %5d %10.1f / %6.1f %8d / %6d %8.1f / %6.1f\n", kind, count, c, cl, f, fl, m, ml
        }
    }' "$root/figures"
