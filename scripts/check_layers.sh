#!/usr/bin/env bash
# Fails when OpenGL, EGL or FLTK headers are included outside the folders allowed to use them.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(grep -rlE '#\s*include\s*[<"](GL|EGL|GLES[0-9]*)/' src --include='*.cpp' --include='*.h' \
        | grep -v '^src/gfx/' || true)
bad+=$(grep -rlE '#\s*include\s*[<"]FL/' src --include='*.cpp' --include='*.h' \
        | grep -vE '^src/(gfx|tools|panels|ostrel)/' || true)
if [ -n "$bad" ]; then
  echo "check_layers: platform headers outside their folders:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "check_layers: ok"
