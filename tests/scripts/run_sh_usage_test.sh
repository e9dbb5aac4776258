#!/bin/sh
# ./run.sh's arguments: --help prints the usage and ends well; a wrong
# argument gets the usage (or says what is wrong) with status 2; none of them
# builds or starts anything.
set -u
run=$1/run.sh
fail=0
check() {  # check WANTED_STATUS STREAM PATTERN ARGS...
    want=$1 stream=$2 pattern=$3
    shift 3
    out=$("$run" "$@" 2>/dev/null)
    err=$("$run" "$@" 2>&1 >/dev/null)
    status=$?
    [ "$status" = "$want" ] || { echo "run.sh $*: status $status, not $want"; fail=1; }
    if [ "$stream" = out ]; then text=$out; else text=$err; fi
    case "$text" in
        *"$pattern"*) ;;
        *) echo "run.sh $*: \"$pattern\" not on std$stream: $text"; fail=1 ;;
    esac
}
check 0 out "usage: ./run.sh" --help
check 0 out "usage: ./run.sh" -h
check 2 err "unknown option \"--bogus\"" --bogus
check 2 err "usage: ./run.sh" a b
check 2 err "\"/no/such/image.smc\" is not a file" /no/such/image.smc
exit $fail
