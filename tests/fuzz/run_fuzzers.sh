#!/bin/sh
# Runs the fuzz targets of a fuzz build, several at once, and fails when any
# of them finds a crash, a leak, a sanitizer report, a hang or runaway memory.
#
#   tests/fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#
# BUILD_DIR is a build configured with CC=clang CXX=clang++ -DVANTOR_FUZZ=ON;
# TARGET names such as "level" (default: every fuzz_* program there). Each
# target runs for SECONDS, or until FUZZ_RUNS executions when that is set.
# Environment:
#   FUZZ_PARALLEL  targets run at once (default 4)
#   FUZZ_RUNS      stop a target after this many executions (default: none)
#   FUZZ_WORK      folder for the growing corpora, the findings and the logs
#                  (default BUILD_DIR/fuzz/work)
set -e
if [ "$1" = "--one" ]; then
    # One target: $2 name; the rest comes from the environment of the pool.
    t="$2"
    mkdir -p "$FUZZ_WORK/corpus/$t" "$FUZZ_WORK/findings"
    case "$t" in
        spc) max_len=70000 ;;
        level|png|files) max_len=65536 ;;
        *) max_len=8192 ;;
    esac
    runs=""
    [ -n "$FUZZ_RUNS" ] && runs="-runs=$FUZZ_RUNS"
    status=0
    # Absolute paths: the targets work in a temporary folder of their own.
    "$FUZZ_BIN/fuzz_$t" -max_total_time="$FUZZ_SECONDS" $runs -timeout=20 -rss_limit_mb=2560 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$FUZZ_WORK/findings/$t-" \
        "$FUZZ_WORK/corpus/$t" "$FUZZ_BIN/seeds/$t" > "$FUZZ_WORK/$t.log" 2>&1 || status=$?
    stats=$(grep -E '^#[0-9]+.*(DONE|INITED)' "$FUZZ_WORK/$t.log" | tail -1 | sed 's/^#[0-9]*[[:space:]]*//')
    runs_done=$(sed -n 's/^stat::number_of_executed_units: //p' "$FUZZ_WORK/$t.log")
    if [ "$status" -eq 0 ]; then
        echo "fuzz_$t: ${runs_done:-?} runs, no finding ($stats)"
    else
        echo "fuzz_$t: FINDING (exit $status), see $FUZZ_WORK/$t.log and $FUZZ_WORK/findings/"
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$FUZZ_WORK/$t.log" | head -5
    fi
    exit "$status"
fi

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
FUZZ_SECONDS="$2"
shift 2
FUZZ_BIN="$build/fuzz"
FUZZ_WORK="${FUZZ_WORK:-$FUZZ_BIN/work}"
mkdir -p "$FUZZ_WORK"
FUZZ_WORK=$(cd "$FUZZ_WORK" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
export FUZZ_BIN FUZZ_WORK FUZZ_SECONDS FUZZ_RUNS
# What system libraries keep until exit is no finding.
export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

targets="$*"
if [ -z "$targets" ]; then
    for f in "$FUZZ_BIN"/fuzz_*; do
        [ -x "$f" ] && targets="$targets ${f##*/fuzz_}"
    done
fi
if [ -z "$targets" ]; then
    echo "$0: no fuzz targets in $FUZZ_BIN" >&2
    exit 2
fi
rm -f "$FUZZ_WORK"/findings/*
set -- $targets
echo "Fuzzing $* for $FUZZ_SECONDS s each, ${FUZZ_PARALLEL:-4} at once"
if printf '%s\n' "$@" | xargs -P "${FUZZ_PARALLEL:-4}" -I{} "$0" --one {}; then
    echo "Fuzzing found nothing."
else
    echo "Fuzzing found something: inputs in $FUZZ_WORK/findings/" >&2
    exit 1
fi
