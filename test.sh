#!/bin/sh
# Builds VANTOR twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds;
# with clang, also builds the fuzz targets and runs each for 20 seconds.
set -e
cd "$(dirname "$0")"
scripts/deps.sh test
JOBS="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$JOBS")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_SANITIZE=ON
cmake --build build-asan -j"$JOBS"
(cd build-asan && ctest --output-on-failure -j"$JOBS")

if command -v clang++ >/dev/null 2>&1; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_FUZZ=ON
    cmake --build build-fuzz -j"$JOBS"
    tests/fuzz/run_fuzzers.sh build-fuzz 20
fi
echo "All tests passed in both builds."
