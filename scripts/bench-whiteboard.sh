#!/bin/bash
# Board scene figures (pencil stroke per point, snapshot, full grab; undo and
# redo of a clear) beside Qt's own path item and undo stack, offscreen at 1920x1080 (best of ROUNDS, default 3).
#
# Usage: scripts/bench-whiteboard.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_whiteboard is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_whiteboard
UNDO=$BUILD/bin/bench_wbundo

if [ ! -x "$BENCH" ] || [ ! -x "$UNDO" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target bench_whiteboard bench_wbundo >/dev/null
fi
QT_QPA_PLATFORM=offscreen "$BENCH"
QT_QPA_PLATFORM=offscreen "$UNDO"
