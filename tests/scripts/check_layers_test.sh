#!/usr/bin/env bash
# scripts/check_layers.sh on small trees under the project's layer table: each case is one
# source file added to a tree of empty folders, and the message the check must give (empty:
# the tree must pass).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# file | its text | expected message part ("" = passes)
cases=(
  'src/core/a.cpp|#include "zel/zel.h"|'
  'src/core/a.cpp|#include "render/render.h"|core/ may not include render/render.h'
  'src/render/a.cpp|#include "geometry/geometry.h"|'
  'src/render/a.cpp|  #  include <tools/tools.h>|render/ may not include tools/tools.h'
  'src/gfx/a.cpp|#include "core/tavix.h"|gfx/ may not include core/tavix.h'
  'src/data/a.cpp|#include "geometry/geometry.h"|data/ may not include geometry/geometry.h'
  'src/elements/a.cpp|#include "geometry/geometry.h"|'
  'src/ostrel/a.cpp|#include "core/spline.h"|'
  'src/ostrel/a.cpp|#include "core/tavix.h"|ostrel/ may not include core/tavix.h'
  'src/gfx/a.cpp|#include <GL/gl.h>|'
  'src/render/a.cpp|#include <GL/gl.h>|GL/gl.h may be included only in gfx/'
  'src/render/a.h|#include <EGL/egl.h>|EGL/egl.h may be included only in gfx/'
  'src/sound/a.cpp|#include <GLES2/gl2.h>|GLES2/gl2.h may be included only in gfx/'
  'src/tools/a.cpp|#include <FL/Fl.H>|'
  'src/export/a.cpp|#include <FL/Fl.H>|FL/Fl.H may be included only in gfx/ tools/ panels/ ostrel/'
  'src/core/a.cpp|#include "../render/render.h"|climbs out of its folder'
  'src/core/a.cpp|#include <sys/types.h>|'
  'src/newfolder/a.cpp|int x;|src/newfolder/ is not in the layer table'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file text expect <<<"$c"
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/cmake" "$tree/scripts"
  cp "$root/cmake/layers.txt" "$tree/cmake/"
  for f in zel fileio core data geometry elements gfx render sound export tools panels ostrel app; do
    mkdir -p "$tree/src/$f"
  done
  mkdir -p "$tree/$(dirname "$file")"
  printf '// a case\n%s\n' "$text" >"$tree/$file"
  out=$(bash "$root/scripts/check_layers.sh" "$tree" 2>&1)
  rc=$?
  if [ -z "$expect" ]; then
    if [ $rc -ne 0 ]; then
      echo "FAIL $file: '$text' refused: $out"
      failed=1
    fi
  elif [ $rc -eq 0 ] || [[ "$out" != *"$expect"* ]]; then
    echo "FAIL $file: '$text' gave (rc $rc): $out"
    failed=1
  elif [[ "$out" != *"$file:2:"* ]] && [[ "$expect" != *"layer table"* ]]; then
    echo "FAIL $file: '$text' reported without its place: $out"
    failed=1
  fi
done
# The project itself keeps to its table.
bash "$root/scripts/check_layers.sh" >/dev/null || { echo "FAIL the project's own tree"; failed=1; }
exit $failed
