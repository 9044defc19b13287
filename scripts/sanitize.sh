#!/usr/bin/env bash
# Builds everything that needs no window with the address and undefined-behaviour sanitizers
# and runs its tests (leak checks on). Slower than scripts/test.sh; run it before large changes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_GUI=OFF \
      -DTAVIX_SANITIZE=ON >/dev/null
cmake --build build-asan
export TAVIX_HOME="$PWD/share/tavix"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
