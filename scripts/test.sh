#!/usr/bin/env bash
# Builds everything (programs, tests, fuzz replays, benchmarks) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_WERROR=$werror >/dev/null
cmake --build build
bash scripts/check_layers.sh
export TAVIX_HOME="$PWD/build/share/tavix"
ctest --test-dir build --output-on-failure -j"$(nproc)"
