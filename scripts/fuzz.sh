#!/usr/bin/env bash
# Builds the fuzz configuration (clang; every library instrumented for coverage and built with
# the address and undefined-behaviour sanitizers, not only the harnesses) and fuzzes each
# target for a while. Every input that crashes a target is kept in tests/fuzz-regress/<target>/,
# where the plain test build replays it from then on: commit it with the fix.
#
#   scripts/fuzz.sh [seconds per target (default 60)] [target names...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
seconds=${1:-60}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVIX_FUZZ=ON -DTAVIX_BENCH=OFF >/dev/null
mapfile -t all < <(ninja -C build-fuzz -t targets all | sed -n 's/^fuzz_\([a-z0-9_]*\): .*/\1/p' | sort -u)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
cmake --build build-fuzz --target data_fixtures tavix_home "${targets[@]/#/fuzz_}"
export TAVIX_HOME="$PWD/build-fuzz/share/tavix"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  crashes=tests/fuzz-regress/$t
  mkdir -p "$corpus" "$crashes"
  seeds=()
  for d in fuzz/seeds/$t build-fuzz/fixtures/data/fuzz/$t "$crashes"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  echo "fuzz: $t for $seconds s"
  # Mutations stay small for speed; the full-size hostile seeds are replayed whole by ctest.
  if ! build-fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
         -artifact_prefix="$crashes/" "$corpus" "${seeds[@]}" >"build-fuzz/$t.log" 2>&1; then
    echo "fuzz: $t failed; the input is in $crashes/ (log: build-fuzz/$t.log)" >&2
    status=1
  fi
  grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' "build-fuzz/$t.log" | tail -1 || true
  rmdir "$crashes" 2>/dev/null || true # no crash: leave no empty folder behind
done
exit $status
