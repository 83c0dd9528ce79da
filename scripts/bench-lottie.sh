#!/bin/bash
# Our Lottie element tree and raster renderer beside rlottie on the same
# documents in one run, both sides in turns (ROUNDS, default 7; medians):
#  - "layers": 60 frames of 50 moving, turning shape layers at 512x512;
#  - "spinner": 60 frames of four wide strokes with trim paths;
#  - the read of a large (~400 kB) document.
# Per frame it prints wall time and process CPU time: rlottie rasterises on
# a pool of threads, we draw on one, so the CPU time is the fair figure.
# It checks that both sides drew the same pictures (at most 3% of pixels
# differing) and exits 1 when they did not.
#
# Usage: scripts/bench-lottie.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_lottie is missing.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_lottie

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target bench_lottie >/dev/null
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
QT_QPA_PLATFORM=offscreen "$BENCH"
