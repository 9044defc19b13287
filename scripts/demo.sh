#!/usr/bin/env bash
# Builds the programs and runs the demo scene: in a window where a display can be opened (type
# commands at the prompt, "quit" or end of input to leave), otherwise off-screen. Either way
# the recorded pictures and sound files go into demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
export TAVIX_HOME="$PWD/build/share/tavix"
mkdir -p demo-out
cd demo-out
cp ../build/demo/jacksboro_fault_dem.grid terrain.grid
# tavix itself falls back to off-screen drawing when the display cannot be opened.
if [ -n "${DISPLAY:-}" ]; then
  ../build/bin/tavix ../examples/demo.zel
else
  ../build/bin/tavix -b ../examples/demo.zel </dev/null
  echo "demo: no display; pictures written off-screen into demo-out/:"
  ls im.*.jpg
fi
