#!/bin/sh
# Builds VANTOR and starts it in its run folder (build/run).
set -e
cd "$(dirname "$0")"
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build/run
if [ -x ../bin/vantor ]; then
    exec ../bin/vantor "$@"
fi
echo "VANTOR is built; the engine program (build/bin/vantor) is not part of this build yet."
