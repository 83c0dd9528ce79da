#!/bin/bash
# Opening a long course document and rendering its pages at the board's size,
# side by side with poppler's pdftoppm, in one run:
#   open: the courseware manager loads a PAGES-page PDF (default 200, also
#   300) on its worker thread; the GUI thread's longest stall meanwhile;
#   pages 1 and 100: time from the request to renderFinished, the pixmap
#   conversion, bytes per cached page; pdftoppm for the same page at the same
#   resolution (its time includes its start and the document's open);
#   the time stop() + wait(-1) blocks the GUI thread when a render is dropped.
# The PDFs (text and shapes, every third page landscape) are made once in
# $VO_BENCH_DIR (default build dir/bench-courseware).
#
# Usage: scripts/bench-courseware.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_courseware is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_courseware
DATA=${VO_BENCH_DIR:-$BUILD/bench-courseware}

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target bench_courseware >/dev/null
fi
command -v pdftoppm >/dev/null || echo "pdftoppm missing (poppler-utils): no reference figures" >&2

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for pages in ${PAGES:-200 300}; do
  "$BENCH" "$DATA" "$pages" 1600 900
  echo
done
