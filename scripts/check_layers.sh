#!/usr/bin/env bash
# Fails when a source under src/ includes a folder of ours that its layer may not use, or an
# OpenGL, EGL or FLTK header outside the folders allowed to, or when a folder is missing from
# the layer table (cmake/layers.txt). The tree checked is the project's, or the one given.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

awk -v table=cmake/layers.txt '
  BEGIN {
    while ((getline line < table) > 0) {
      sub(/#.*/, "", line)
      n = split(line, w, /[ \t]+/)
      if (w[1] == "") { for (i = 1; i < n; i++) w[i] = w[i + 1]; n-- }
      if (n < 2) continue
      if (w[1] == "uses") {
        listed[w[2]] = 1
        for (i = 3; i <= n; i++) may[w[2], w[i]] = 1
      } else if (w[1] == "platform") {
        np++; pattern[np] = "^(" w[2] ")$"
        for (i = 3; i <= n; i++) platform_ok[np, w[i]] = 1
        platform_list[np] = ""
        for (i = 3; i <= n; i++) platform_list[np] = platform_list[np] " " w[i] "/"
      }
    }
    while (("ls -d src/*/ 2>/dev/null" | getline dir) > 0) {
      sub(/^src\//, "", dir); sub(/\/$/, "", dir)
      ours[dir] = 1
      if (!(dir in listed)) {
        printf "check_layers: src/%s/ is not in the layer table (cmake/layers.txt)\n", dir
        bad = 1
      }
    }
  }
  FNR == 1 {
    folder = FILENAME; sub(/^src\//, "", folder); sub(/\/.*/, "", folder)
  }
  /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    path = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", path)
    sub(/[>"].*/, "", path)
    where = FILENAME ":" FNR ": "
    if (path ~ /(^|\/)\.\.(\/|$)/) {
      print where "includes " path ", which climbs out of its folder"; bad = 1; next
    }
    if (index(path, "/") == 0) next
    top = substr(path, 1, index(path, "/") - 1)
    if (top in ours) {
      if (top != folder && !((folder, top) in may) && !((folder, path) in may)) {
        print where folder "/ may not include " path; bad = 1
      }
      next
    }
    for (i = 1; i <= np; i++)
      if (top ~ pattern[i] && !((i, folder) in platform_ok)) {
        print where path " may be included only in" platform_list[i]; bad = 1
      }
  }
  END {
    if (bad) exit 1
    print "check_layers: ok"
  }
' $(find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) | sort) /dev/null
