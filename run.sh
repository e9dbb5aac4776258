#!/bin/sh
# ./run.sh                 the demo levels (build/demo), or your own imported
#                          levels once build/run holds a finished import
# ./run.sh PATH/TO/ROM.smc imports your ROM image into build/run, then starts there
set -e
cd "$(dirname "$0")"
if [ $# -gt 1 ]; then
    echo "usage: ./run.sh [PATH/TO/ROM.smc]" >&2
    exit 2
fi
rom=
if [ $# -eq 1 ]; then
    [ -f "$1" ] || { echo "./run.sh: \"$1\" is not a file" >&2; exit 2; }
    rom=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fi
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

if [ -n "$rom" ]; then
    # The header question, if any, is asked here on the terminal.
    (cd build/run && ../bin/vantor-import "$rom")
    cd build/run
    exec ../bin/vantor
fi
if grep -q '^hasextracted *= *402' build/run/Configuration.INI 2>/dev/null; then
    cd build/run
    exec ../bin/vantor
fi
scripts/demo_folder.sh build build/demo
echo "These are the VANTOR demo levels, our own art and music; to play your own ROM image: ./run.sh PATH/TO/ROM.smc"
cd build/demo
exec ../bin/vantor
