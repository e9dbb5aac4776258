#!/bin/sh
# ./run.sh                 the demo levels (build/demo), or your own imported
#                          levels once build/run holds a finished import
# ./run.sh PATH/TO/ROM.smc imports your ROM image into build/run, then starts there
# ./run.sh --demo          the demo levels, even after an import
# Builds only what the program needs (the programs, the plug-ins, the data
# files and the demo); the build's log is shown when it fails, or always
# with VERBOSE=1.
set -e
cd "$(dirname "$0")"
usage() {
    echo "usage: ./run.sh [PATH/TO/ROM.smc | --demo | --help]"
}
if [ $# -gt 1 ]; then
    usage >&2
    exit 2
fi
rom=
demo=
case "${1-}" in
    "") ;;
    --help|-h)
        usage
        echo "Builds VANTOR and starts it: in the demo levels until your own ROM image is"
        echo "imported, then in your levels. PATH/TO/ROM.smc imports that image first."
        exit 0 ;;
    --demo) demo=1 ;;
    -*)
        echo "./run.sh: unknown option \"$1\"" >&2
        usage >&2
        exit 2 ;;
    *)
        [ -f "$1" ] || { echo "./run.sh: \"$1\" is not a file" >&2; exit 2; }
        rom=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") ;;
esac
scripts/deps.sh build

# The program's targets only: the tests and benchmarks are ./test.sh's.
TARGETS="vantor vantor-import vantor-render in_snes out_wave vantor_assets vantor_demo"
mkdir -p build
log=build/run-build.log
if [ -n "${VERBOSE-}" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
    # shellcheck disable=SC2086
    cmake --build build -j"$(nproc)" --target $TARGETS
else
    echo "Building VANTOR (the log is in $log)..."
    status=build/run-build.status
    # CMake's progress, one line on a terminal, so a long first build shows
    # that it is working; everything else only when the build fails.
    rm -f "$status"
    (
        set +e
        # shellcheck disable=SC2086
        { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && \
          cmake --build build -j"$(nproc)" --target $TARGETS; } > "$log" 2>&1
        echo $? > "$status"
    ) &
    builder=$!
    if [ -t 1 ]; then
        while kill -0 "$builder" 2>/dev/null; do
            p=$(grep -o '^\[ *[0-9]*%\]' "$log" 2>/dev/null | tail -n 1)
            [ -n "$p" ] && printf '\r  %s' "$p"
            sleep 1
        done
        printf '\r        \r'
    fi
    wait "$builder" || true
    if [ "$(cat "$status" 2>/dev/null)" != 0 ]; then
        cat "$log" >&2
        echo "./run.sh: the build failed (its log is above and in $log)" >&2
        exit 1
    fi
fi

if [ -n "$rom" ]; then
    # The header question, if any, is asked here on the terminal.
    (cd build/run && ../bin/vantor-import "$rom")
    cd build/run
    exec ../bin/vantor
fi
if [ -z "$demo" ] && grep -q '^hasextracted *= *402' build/run/Configuration.INI 2>/dev/null; then
    cd build/run
    exec ../bin/vantor
fi
scripts/demo_folder.sh build build/demo
echo "These are the VANTOR demo levels, our own art and music; to play your own ROM image: ./run.sh PATH/TO/ROM.smc"
cd build/demo
exec ../bin/vantor
