#!/bin/bash
# What the decoding bound costs, in one run, both sides in turns (ROUNDS,
# default 7; medians of wall and thread CPU time per decode):
#  - pictures through the runtime (WEXAImage: an SVG document's embedded
#    pictures checked before Qt decodes it) beside Qt's reader alone (the
#    header's size, then the picture): a 256x256 PNG, a 1600x1200 JPEG, an
#    SVG icon, an SVG embedding a 512x512 PNG, an ICO of a 256x256 PNG, a
#    GIF of a 256x256 screen;
#  - SVG documents read by QtSvg after the check (the SVG view, the vector
#    icons) beside QtSvg alone: the icon, a map of 8000 paths, the SVG
#    embedding a PNG, an SVG naming a 256x256 PNG file by its path and by
#    its name without the suffix;
#  - courseware pictures read reduced to 1.69 MP (MlImageReader, which
#    weighs what the decoder holds first) beside Qt's reader asked for the
#    same size, and picture files loaded by the runtime's image loader (read
#    on a worker, judged first) beside Qt's reader of the file: the 256x256
#    PNG, the 1600x1200 JPEG, the SVG icon (the size printed is the path's).
# Both sides' pictures must be equal; it exits 1 when they are not.
#
# Usage: scripts/bench-images.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_images is missing.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_images

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target bench_images >/dev/null
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
QT_QPA_PLATFORM=offscreen "$BENCH"
