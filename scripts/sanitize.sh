#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers and runs the tests there.
# "headless" builds everything that needs no window (build-asan); "graphics" builds
# with graphics on and runs every test, the off-screen and Xvfb ones included (build-asan-gfx);
# with no argument both run, one after the other. Slower than scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Any report fails the test that caused it.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

run() { # name dir gui
  local started=$SECONDS
  # Leak checks run in the headless build. With graphics on they are off: the software GL
  # driver leaks from a library it unloads before the check, where no suppression can name it.
  local leaks=1
  [ "$3" = ON ] && leaks=0
  export ASAN_OPTIONS=detect_leaks=$leaks:halt_on_error=1
  # -O1 with line tables only: reports still name file and line, and both builds fit the CI time.
  cmake -S . -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_GUI="$3" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DTAVIX_SANITIZE=ON -DTAVIX_BENCH=OFF -DTAVIX_WERROR=$werror >/dev/null
  cmake --build "$2"
  export TAVIX_HOME="$PWD/$2/share/tavix"
  ctest --test-dir "$2" --output-on-failure -j"$(nproc)"
  echo "sanitize: $1 build and tests took $((SECONDS - started)) s"
}

case "${1:-both}" in
  headless) run headless build-asan OFF ;;
  graphics) run graphics build-asan-gfx ON ;;
  both) run headless build-asan OFF; run graphics build-asan-gfx ON ;;
  *) echo "usage: scripts/sanitize.sh [headless|graphics|both]" >&2; exit 2 ;;
esac
