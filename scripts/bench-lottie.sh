#!/bin/bash
# Frames per second preparing and drawing a 60-frame Lottie animation of 50
# shape layers at 512x512: our element tree and raster renderer beside
# rlottie, on the same document in one run (best of ROUNDS, default 5).
#
# Usage: scripts/bench-lottie.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_lottie is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_lottie

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target bench_lottie >/dev/null
fi
QT_QPA_PLATFORM=offscreen "$BENCH"
