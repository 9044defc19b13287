#!/usr/bin/env bash
# Builds the render tests with the thread sanitizer and runs those where map editors stream
# maps from their reader threads while the main thread applies them and draws frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_TSAN=ON >/dev/null
cmake --build build-tsan --target render_tests tavix tavix_home
export TAVIX_HOME="$PWD/build-tsan/share/tavix"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/bin/render_tests --gtest_filter='EditorPipe.*:EditorWhileDrawing.*'
