#!/bin/sh
# Runs the music tests once under ThreadSanitizer: the real plug-ins play,
# pause, resume, stop and unload while the decoder, SDL's audio thread and the
# host's thread share the output queue. Builds into build-tsan/.
set -e
cd "$(dirname "$0")/../.."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
cmake --build build-tsan -j"$(nproc)" --target music_playback_tests music_host_tests
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/music_playback_tests
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/music_host_tests
