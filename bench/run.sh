#!/bin/sh
# Runs every benchmark on a Release build and prints one table of the
# measures against their baselines and goals:
#
#   bench/run.sh            # builds build/ (Release) first when needed
#   BUILD=other bench/run.sh
#
# Each benchmark program prints its own Google Benchmark report as it runs
# (kept in $BUILD/bench/results/) and adds its rows to the table. The figures
# are taken on this machine as it is: a busy machine gives slower ones.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j6 --target engine_bench level_bench import_bench program_bench > /dev/null

results=$build/bench/results
mkdir -p "$results"
table=$results/table.tsv
: > "$table"
export VANTOR_BENCH_TABLE="$table"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for b in engine_bench level_bench import_bench program_bench; do
    echo "== $b"
    if ! "$build/bench/$b" > "$results/$b.txt" 2>&1; then
        echo "   $b did not finish cleanly; see $results/$b.txt"
        status=1
    fi
done

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
awk -F '\t' '
    BEGIN { n = 0 }
    { for (i = 1; i <= 5; ++i) { cell[n, i] = $i; if (length($i) > w[i]) w[i] = length($i) } ++n }
    END {
        split("measure|VANTOR|baseline|ratio|goal", head, "|")
        for (i = 1; i <= 5; ++i) if (length(head[i]) > w[i]) w[i] = length(head[i])
        line = ""
        for (i = 1; i <= 5; ++i) line = line sprintf("%-" w[i] "s%s", head[i], i < 5 ? " | " : "")
        print line
        line = ""
        for (i = 1; i <= 5; ++i) { d = ""; for (k = 0; k < w[i]; ++k) d = d "-"; line = line d (i < 5 ? "-|-" : "") }
        print line
        for (r = 0; r < n; ++r) {
            line = ""
            for (i = 1; i <= 5; ++i) line = line sprintf("%-" w[i] "s%s", cell[r, i], i < 5 ? " | " : "")
            print line
        }
    }' "$table"
exit $status
