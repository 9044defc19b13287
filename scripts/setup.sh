#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # platform layer: window, off-screen GL, fonts, pictures
  libfltk1.3-dev libgl-dev libgl1-mesa-dri libegl-dev libegl-mesa0 libglu1-mesa-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra libjpeg-dev libpng-dev
  # line editing at the terminal
  libedit-dev
  # data operations and sound
  libfftw3-dev portaudio19-dev librtmidi-dev libsndfile1-dev
  # recorded instruments rendered at build time; sound tests: a dummy JACK server, MIDI files
  libfluidsynth-dev fluid-soundfont-gm jackd2 python3-mido
  # PostScript pictures checked by rendering them; its URW faces stand for the PostScript
  # font names (Times, Helvetica, Courier) of texts and axes, and the baselines expect them
  ghostscript fonts-urw-base35
  # tests: virtual display, input driving, image checks, scripting peers
  xvfb xauth xdotool imagemagick tcl python3 python3-numpy python3-scipy
  # compressed redirections of the command language (compress -c)
  ncompress
  # named colour maps (generated at build time)
  python3-matplotlib
  # demonstration terrain (converted at build time)
  python-matplotlib-data
  # benchmark peers: the same surface drawn by VTK
  python3-vtk9
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
