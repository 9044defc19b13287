#!/usr/bin/env bash
# Builds the programs and runs the demo scene: in a window where a display can be opened,
# otherwise off-screen, writing its pictures and sound files into demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
export TAVIX_HOME="$PWD/share/tavix"
mkdir -p demo-out
cd demo-out
../build/bin/tavix -n ../examples/demo.zel </dev/null
