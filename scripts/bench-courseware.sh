#!/bin/bash
# Opening a long course document and rendering its pages at the board's size,
# beside poppler-qt5 called directly in the same process, in one run:
#   open: the courseware manager loads a PAGES-page PDF (default 200, also
#   300) on its worker thread; the GUI thread's longest stall meanwhile;
#   pages 1 and 100: request to pixmap through the board's render cache
#   against poppler rendering the same page at the same resolution on a
#   worker thread of the same process (document opened once, same render
#   hints); ROUNDS runs (default 5) in turns, medians of wall and CPU time,
#   and the share of pixels that differ (the run fails above 1 %);
#   bytes per cached page, and the time stop() + wait(-1) blocks the GUI
#   thread when a render is dropped.
# The PDFs (text and shapes, every third page landscape) are made once in
# $VO_BENCH_DIR (default build dir/bench-courseware).
#
# Usage: scripts/bench-courseware.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_courseware is missing.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_courseware
DATA=${VO_BENCH_DIR:-$BUILD/bench-courseware}

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target bench_courseware >/dev/null
fi

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for pages in ${PAGES:-200 300}; do
  "$BENCH" "$DATA" "$pages" 1600 900
  echo
done
